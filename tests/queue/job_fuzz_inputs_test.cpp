// Replays the job file fuzzer's seeds and every input that once broke the
// round trip of a job file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job_round_trip.h"
#include "queue/job.h"
#include "support/files.h"

namespace beepline::queue {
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

TEST(JobFuzzInputs, RoundTrip) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  const std::vector<std::filesystem::path> seeds = InputsIn(root / "corpus" / "job");
  ASSERT_FALSE(seeds.empty()) << "no seed inputs under " << root;
  // The seeds are whole jobs, so that the fuzzer starts from files that read.
  for (const std::filesystem::path& seed : seeds) {
    EXPECT_TRUE(ParseJob(beepline::test::ReadFile(seed))) << seed.filename();
  }
  std::vector<std::filesystem::path> files = InputsIn(root / "regressions" / "job");
  files.insert(files.end(), seeds.begin(), seeds.end());
  for (const std::filesystem::path& file : files) {
    const std::string bytes = beepline::test::ReadFile(file);
    EXPECT_EQ(
        fuzz::CheckJobRoundTrip(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "")
        << file.filename();
  }
}

}  // namespace
}  // namespace beepline::queue
