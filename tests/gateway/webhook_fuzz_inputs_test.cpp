// Replays the webhook fuzzer's seeds and every input that once broke the
// mapping of a webhook body to a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "webhook_mapping.h"

namespace beepline::gateway {
namespace {

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Dot files (the one that keeps an empty folder in git) are not inputs.
    if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.')) {
      files.push_back(entry.path());
    }
  }
  return files;
}

TEST(WebhookFuzzInputs, EachBodyIsRefusedWithAReasonOrBecomesAPageThePagerTakes) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  std::vector<std::filesystem::path> files = InputsIn(root / "corpus" / "webhook");
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << root;
  const std::vector<std::filesystem::path> past = InputsIn(root / "regressions" / "webhook");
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
