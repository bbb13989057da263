// Replays the job file fuzzer's seeds and every input that once broke the
// round trip of a job file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job_round_trip.h"
#include "queue/job.h"
#include "support/files.h"
#include "support/fuzz_inputs.h"

namespace beepline::queue {
namespace {

using test::FuzzInputsIn;

TEST(JobFuzzInputs, RoundTrip) {
  const std::filesystem::path root = BEEPLINE_FUZZ_DIR;
  const std::vector<std::filesystem::path> seeds = FuzzInputsIn(root / "corpus" / "job");
  ASSERT_FALSE(seeds.empty()) << "no seed inputs under " << root;
  // The seeds are whole jobs, so that the fuzzer starts from files that read.
  for (const std::filesystem::path& seed : seeds) {
    EXPECT_TRUE(ParseJob(beepline::test::ReadFile(seed))) << seed.filename();
  }
  std::vector<std::filesystem::path> files = FuzzInputsIn(root / "regressions" / "job");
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
