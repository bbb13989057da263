// The queue's status with 1000 jobs: listing the folder (every job file read
// and parsed) and formatting the table or the JSON. Goal: well under 100 ms
// for the whole status, so that --status answers at once on a full queue.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/status.h"
#include "shared/sjis.h"
#include "tests/support/temp_folder.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 1000;
constexpr TimeMs kT0 = 1'797'759'000'000;

// 1000 jobs, a third of them waiting after a busy attempt, plus as many
// done ones, written straight as files.
class FullQueue {
 public:
  FullQueue() : m_root(m_folder / "queue") {
    fs::create_directories(m_root / "done");
    for (int i = 0; i < 2 * kJobs; ++i) {
      Job job;
      job.id = "20261220-093000-" + std::to_string(100000 + i);
      job.created = kT0 + i;
      job.number = "03" + std::to_string(10000000 + i % 50);
      job.message = sjis::FromUtf8("ｻｰﾊﾞｰ ｶﾞ ﾀﾞｳﾝ ｼﾏｼﾀ ") + std::to_string(i);
      job.codeString = "*2*2931451132414243444546#";
      job.onDone = "logger -t beepline \"$BEEPLINE_JOB_STATE\"";
      const bool done = i >= kJobs;
      job.state = done ? JobState::kSent : (i % 3 == 0 ? JobState::kWaiting : JobState::kQueued);
      if (job.state != JobState::kQueued) {
        job.attempts = {
            {kT0 + i, kT0 + i + 30'000, done ? SendOutcome::kSent : SendOutcome::kBusy}};
      }
      if (job.state == JobState::kWaiting) job.nextTry = kT0 + i + 210'000;
      if (done) job.ended = kT0 + i + 30'000;
      std::ofstream(m_root / (done ? "done" : ".") / (job.id + ".job"), std::ios::binary)
          << FormatJob(job);
    }
  }
  const fs::path& Root() const { return m_root; }

 private:
  beepline::test::TempFolder m_folder{"bench-queue"};
  fs::path m_root;
};

void BM_StatusTable(benchmark::State& state) {
  const FullQueue queue;
  FolderJobStore store(queue.Root());
  for (auto _ : state) {
    const JobList list = store.List(JobSet::kAll);
    if (list.jobs.size() != 2 * kJobs) state.SkipWithError("jobs missing");
    benchmark::DoNotOptimize(FormatStatusTable(list));
  }
}
BENCHMARK(BM_StatusTable)->Unit(benchmark::kMillisecond);

void BM_StatusJson(benchmark::State& state) {
  const FullQueue queue;
  FolderJobStore store(queue.Root());
  for (auto _ : state) benchmark::DoNotOptimize(FormatStatusJson(store.List(JobSet::kAll)));
}
BENCHMARK(BM_StatusJson)->Unit(benchmark::kMillisecond);

// The runner's look at the queue before each dial: the active jobs only.
void BM_ListActive(benchmark::State& state) {
  const FullQueue queue;
  FolderJobStore store(queue.Root());
  for (auto _ : state) benchmark::DoNotOptimize(store.List(JobSet::kActive));
}
BENCHMARK(BM_ListActive)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace beepline::queue

BENCHMARK_MAIN();
