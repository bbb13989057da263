// Replays the SNPP session fuzzer's seeds and every input that once broke
// a session's promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "snpp_session_check.h"
#include "support/files.h"
#include "support/fuzz_inputs.h"

namespace beepline::gateway {
namespace {

using test::FuzzInputsIn;

// Runs each seed and each past failing input through the session checker, whose empty answer means
// nothing to report, so a failure shows the checker's own text beside the input's file name.
TEST(SnppFuzzInputs, SessionsKeepTheirPromises) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  std::vector<std::filesystem::path> files = FuzzInputsIn(root / "corpus" / "snpp");
  // Without seeds the loop below could replay nothing and still pass; an empty regressions folder
  // is accepted.
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << root;
  for (const std::filesystem::path& file : FuzzInputsIn(root / "regressions" / "snpp")) {
    files.push_back(file);
  }
  for (const std::filesystem::path& file : files) {
    const std::string bytes = test::ReadFile(file);
    EXPECT_EQ(
        fuzz::CheckSnppSession(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "")
        << file.filename();
  }
}

}  // namespace
}  // namespace beepline::gateway
