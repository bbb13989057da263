// Replays the webhook fuzzer's seeds and every input that once broke the
// mapping of a webhook body to a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/fuzz_inputs.h"
#include "webhook_mapping.h"

namespace beepline::gateway {
namespace {

using test::FuzzInputsIn;

TEST(WebhookFuzzInputs, EachBodyIsRefusedWithAReasonOrBecomesAPageThePagerTakes) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  std::vector<std::filesystem::path> files = FuzzInputsIn(root / "corpus" / "webhook");
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << root;
  const std::vector<std::filesystem::path> past = FuzzInputsIn(root / "regressions" / "webhook");
  files.insert(files.end(), past.begin(), past.end());
  for (const std::filesystem::path& file : files) {
    const std::string bytes = test::ReadFile(file);
    EXPECT_EQ(fuzz::CheckWebhookMapping(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
              "")
        << file.filename();
  }
}

}  // namespace
}  // namespace beepline::gateway
