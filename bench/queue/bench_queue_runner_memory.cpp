// The runner over 1000 queued jobs: the process's resident memory after every
// 100 ended jobs, and the status of the full queue afterwards. The runner
// works on a folder store in a temporary folder with a scripted sender on a
// virtual clock: one pass where every page goes out, one where about a
// quarter of the calls are busy so jobs wait for their retries.
//
// Goals: the resident memory grows by under 1 MiB from job 100 to job 1000
// (nothing the runner keeps grows with the jobs it has ended), and the
// status table of the 1000 jobs takes under 100 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "queue/status.h"
#include "shared/sjis.h"
#include "tests/support/temp_folder.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 1000;
constexpr int kSampleEvery = 100;
constexpr int kStatusRuns = 9;
constexpr long kGrowthGoalKb = 1024;
constexpr double kStatusGoalMs = 100.0;
constexpr TimeMs kT0 = 1'797'759'000'000;
// A send through the modem takes about half a minute.
constexpr TimeMs kSendMs = 30 * kMsPerSecond;

// The current resident set in KiB, from /proc/self/statm.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class FakeClock final : public QueueClock {
 public:
  TimeMs Now() override { return m_now; }
  void Advance(TimeMs by) { m_now += by; }
  void AdvanceTo(TimeMs t) { m_now = std::max(m_now, t); }

 private:
  TimeMs m_now = kT0;
};

// Answers sent, or in the mixed pass busy for every fourth call; each call
// takes kSendMs of the virtual clock.
class ScriptedSender final : public PageSender {
 public:
  ScriptedSender(FakeClock& clock, bool mixed) : m_clock(clock), m_mixed(mixed) {}
  SendOutcome Send(const Job&, StageRecorder&) override {
    m_clock.Advance(kSendMs);
    ++m_calls;
    if (m_mixed && m_calls % 4 == 1) {
      ++m_busy;
      return SendOutcome::kBusy;
    }
    return SendOutcome::kSent;
  }
  int Calls() const { return m_calls; }
  int Busy() const { return m_busy; }

 private:
  FakeClock& m_clock;
  bool m_mixed;
  int m_calls = 0;
  int m_busy = 0;
};

// Counts the ended jobs and takes the resident memory after every 100th.
class Sampler final : public JobEndListener {
 public:
  void JobEnded(const Job& job) override {
    if (job.state == JobState::kSent) ++m_sent;
    if (job.state == JobState::kFailed) ++m_failed;
    if (++m_ended % kSampleEvery == 0) m_samples.push_back(ResidentKb());
  }
  int Ended() const { return m_ended; }
  int Sent() const { return m_sent; }
  int Failed() const { return m_failed; }
  const std::vector<long>& Samples() const { return m_samples; }

 private:
  int m_ended = 0;
  int m_sent = 0;
  int m_failed = 0;
  std::vector<long> m_samples;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct PassResult {
  bool ok = false;
  long growthKb = 0;
  double statusMs = 0;
};

PassResult RunPass(const char* name, bool mixed) {
  PassResult result;
  const beepline::test::TempFolder folder("bench-runner");
  const fs::path root = folder / "queue";
  FolderJobStore store(root);
  FakeClock clock;

  // 1000 jobs to 200 numbers, with messages of varied length; a window
  // long enough that none expires while the queue drains.
  for (int i = 0; i < kJobs; ++i) {
    Job job;
    job.created = clock.Now() + i;
    job.number = "03" + std::to_string(10000000 + (i * 37) % 200);
    job.message =
        sjis::FromUtf8("ｻｰﾊﾞｰ ｶﾞ ﾀﾞｳﾝ ｼﾏｼﾀ ") + std::string(i % 40, '1') + std::to_string(i);
    job.codeString = "*2*2931451132414243444546#";
    job.expireMinutes = 7 * 24 * 60;
    if (store.Add(job) != StoreResult::kOk) {
      std::printf("%s: cannot add a job: %s\n", name, store.LastError().c_str());
      return result;
    }
  }

  ScriptedSender sender(clock, mixed);
  Sampler sampler;
  QueueRunner runner(store, clock, sender, sampler);
  std::string reason;
  if (!runner.Start(&reason)) {
    std::printf("%s: the runner does not start: %s\n", name, reason.c_str());
    return result;
  }
  const auto started = std::chrono::steady_clock::now();
  while (sampler.Ended() < kJobs) {
    const RunResult run = runner.RunOnce();
    if (run == RunResult::kStoreFailed || run == RunResult::kInterrupted) {
      std::printf("%s: the runner stopped: %s\n", name, runner.LastProblem().c_str());
      return result;
    }
    const std::optional<TimeMs> next = runner.NextEventTime();
    if (!next) break;
    clock.AdvanceTo(*next);
  }
  const double runMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

  const std::vector<long>& samples = sampler.Samples();
  std::printf("%s pass: %d calls (%d busy), %d sent, %d failed, %.0f ms for the run\n", name,
              sender.Calls(), sender.Busy(), sampler.Sent(), sampler.Failed(), runMs);
  std::printf("  resident KiB after every %d ended jobs:", kSampleEvery);
  for (const long kb : samples) std::printf(" %ld", kb);
  std::printf("\n");
  if (sampler.Ended() != kJobs || samples.size() != kJobs / kSampleEvery) {
    std::printf("%s: only %d of %d jobs ended\n", name, sampler.Ended(), kJobs);
    return result;
  }
  result.growthKb = samples.back() - samples.front();

  std::vector<double> statusMs;
  for (int i = 0; i < kStatusRuns; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const JobList list = store.List(JobSet::kAll);
    const std::string table = FormatStatusTable(list);
    statusMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (list.jobs.size() != kJobs || table.empty()) {
      std::printf("%s: the status lists %zu jobs\n", name, list.jobs.size());
      return result;
    }
  }
  result.statusMs = Median(statusMs);
  std::printf(
      "  growth from job %d to job %d: %ld KiB (goal under %ld KiB: %s)\n"
      "  status table of %d jobs, median of %d: %.2f ms (goal under %.0f ms: %s)\n",
      kSampleEvery, kJobs, result.growthKb, kGrowthGoalKb,
      result.growthKb < kGrowthGoalKb ? "met" : "NOT met", kJobs, kStatusRuns, result.statusMs,
      kStatusGoalMs, result.statusMs < kStatusGoalMs ? "met" : "NOT met");
  result.ok = true;
  return result;
}

}  // namespace
}  // namespace beepline::queue

int main() {
  using namespace beepline::queue;
  bool met = true;
  for (const auto& [name, mixed] : {std::pair{"all-sent", false}, std::pair{"some-busy", true}}) {
    const PassResult pass = RunPass(name, mixed);
    if (!pass.ok) return 1;
    met = met && pass.growthKb < kGrowthGoalKb && pass.statusMs < kStatusGoalMs;
  }
  std::printf("runner memory and status goals: %s\n", met ? "met" : "NOT met");
  return 0;
}
