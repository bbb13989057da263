// Replays the fuzzer's seeds and every input that once broke the encoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder_invariants.h"
#include "support/fuzz_inputs.h"

namespace beepline {
namespace {

using test::FuzzInputsIn;

// Past failures and seeds go through the same check, which returns an empty string when every
// invariant holds and otherwise a text that the failure shows with the file's name. One bad input
// does not stop the rest.
TEST(EncoderFuzzInputs, KeepEveryInvariant) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  std::vector<std::filesystem::path> files = FuzzInputsIn(root / "regressions" / "encoder");
  const std::vector<std::filesystem::path> seeds = FuzzInputsIn(root / "corpus" / "encoder");
  files.insert(files.end(), seeds.begin(), seeds.end());
  // Only the seeds must exist; a wrong folder would otherwise pass with nothing checked.
  ASSERT_FALSE(seeds.empty()) << "no seed inputs under " << root;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzz::CheckEncoderInvariants(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size()),
              "")
        << file.filename();
  }
}

}  // namespace
}  // namespace beepline
