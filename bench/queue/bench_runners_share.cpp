// Several runners on one queue folder, each in its own thread with its own
// store and a sender of its own: 1, 2 and 4 runners send the same number of
// jobs to distinct numbers, measured alternately, round by round. Two
// senders: one that answers at once (what the store's claims and journal
// cost per job, which the runners take turns at under the queue's lock) and
// one whose call lasts 300 ms (the runners' calls overlap, as real calls of
// half a minute do, while their writes to the queue take turns). It prints the median wall time per
// job and the speed-up over one runner. Goal: with calls that take time, 4 runners at least 3.5
// times one.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "shared/sjis.h"
#include "tests/support/temp_folder.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;

class Sender final : public PageSender {
 public:
  explicit Sender(int callMs) : m_callMs(callMs) {}
  SendOutcome Send(const Job&, StageRecorder& stages) override {
    if (!stages.Record(AttemptStage::kDialling)) return SendOutcome::kNotDialled;
    if (m_callMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_callMs));
    if (!stages.Record(AttemptStage::kCodes)) return SendOutcome::kStopped;
    return SendOutcome::kSent;
  }

 private:
  int m_callMs;
};

class Quiet final : public JobEndListener {
 public:
  void JobEnded(const Job&) override {}
};

void FillQueue(const fs::path& root, int jobs) {
  fs::create_directories(root / "done");
  const TimeMs now = SystemClock().Now();
  for (int i = 0; i < jobs; ++i) {
    Job job;
    job.id = "20261220-093000-" + std::to_string(1'000'000 + i);
    job.created = now - jobs + i;
    job.number = "03" + std::to_string(10'000'000 + i);
    job.message = sjis::FromUtf8("ｻｰﾊﾞｰ ｶﾞ ﾀﾞｳﾝ ｼﾏｼﾀ");
    job.codeString = "*2*2931451132#";
    job.expireMinutes = 7 * 24 * 60;
    std::ofstream(root / (job.id + ".job")) << FormatJob(job);
  }
}

// The wall time per job, in ms, of runners runners sending jobs jobs.
double MsPerJob(int runners, int jobs, int callMs) {
  const test::TempFolder folder("bench-share");
  const fs::path root = folder / "queue";
  FillQueue(root, jobs);
  SystemClock clock;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int r = 0; r < runners; ++r) {
    threads.emplace_back([&, r] {
      FolderJobStore store(root);
      const std::unique_ptr<StoreWaker> waker = store.Watch(nullptr);
      Sender sender(callMs);
      Quiet quiet;
      const std::string port = "COM" + std::to_string(r + 1);
      QueueRunner runner(store, clock, sender, quiet, ThisProcess(port));
      if (!runner.Start(nullptr)) return;
      runner.RunOnce();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  int sent = 0;
  for (const Job& job : FolderJobStore(root).List(JobSet::kAll).jobs) {
    if (job.state == JobState::kSent && job.attempts.size() == 1) ++sent;
  }
  if (sent != jobs) std::printf("  (%d of %d jobs sent once)\n", sent, jobs);
  return ms / jobs;
}

int Run() {
  bool met = true;
  struct Mix {
    const char* name;
    int callMs;
    int jobs;
  };
  for (const Mix& mix : {Mix{"instant sender", 0, 500}, Mix{"300 ms calls", 300, 48}}) {
    std::printf("%s, %d jobs to distinct numbers (median ms per job of %d alternating rounds)\n",
                mix.name, mix.jobs, kRounds);
    std::vector<double> samples[3];
    const int counts[] = {1, 2, 4};
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < 3; ++i) samples[i].push_back(MsPerJob(counts[i], mix.jobs, mix.callMs));
    }
    double one = 0;
    for (int i = 0; i < 3; ++i) {
      std::sort(samples[i].begin(), samples[i].end());
      const double median = samples[i][kRounds / 2];
      if (i == 0) one = median;
      std::printf("  %d runner%s %10.3f ms/job   x%.2f\n", counts[i], counts[i] == 1 ? " " : "s",
                  median, one / median);
      if (i == 2 && mix.callMs > 0) met = one / median >= 3.5;
    }
  }
  std::printf("goal: with calls that take time, 4 runners at least 3.5 times one: %s\n",
              met ? "met" : "NOT met");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace beepline::queue

int main() { return beepline::queue::Run(); }
