// The runner's processor time per dial against the number of jobs queued
// beside the one that is due: 100, 1000, 10 000 and 100 000 jobs waiting
// for later, one due job added at a time and sent by a sender that answers
// at once. Each size is measured both ways, alternating run by run:
//
//   rescan  the store reads every active job file before each claim (no
//           change source: how it worked before it kept its jobs in memory)
//   events  the store keeps its jobs in memory and rereads only the files
//           that the folder's inotify events name, and the dial log's new
//           lines
//
// Without a change source the store reads every job at each of the runner's
// looks in a pass (take-over, expiry, the port's turn, the claim).
//
// It prints the median processor time of a dial (CLOCK_PROCESS_CPUTIME_ID,
// so the disk's syncs do not count) per size and way. Goal: the events
// column stays flat from 100 to 100 000 jobs.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/folder_watcher.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "shared/sjis.h"
#include "tests/support/temp_folder.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

constexpr TimeMs kT0 = 1'797'759'000'000;
constexpr int kDials = 21;  // per size and way
constexpr int kRounds = 3;  // alternating rescan and events

class FixedClock final : public QueueClock {
 public:
  TimeMs Now() override { return m_now += 1; }

 private:
  TimeMs m_now = kT0 + 1000;
};

class InstantSender final : public PageSender {
 public:
  SendOutcome Send(const Job&, StageRecorder& stages) override {
    stages.Record(AttemptStage::kDialling);
    stages.Record(AttemptStage::kCodes);
    return SendOutcome::kSent;
  }
};

class Quiet final : public JobEndListener {
 public:
  void JobEnded(const Job&) override {}
};

double CpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Job MakeJob(int i, TimeMs created) {
  Job job;
  job.id = "20261220-093000-" + std::to_string(1'000'000 + i);
  job.created = created;
  job.number = "03" + std::to_string(10'000'000 + i);
  job.message = sjis::FromUtf8("ｻｰﾊﾞｰ ｶﾞ ﾀﾞｳﾝ ｼﾏｼﾀ");
  job.codeString = "*2*2931451132#";
  job.expireMinutes = 7 * 24 * 60;
  return job;
}

// The queue of jobs waiting for later, written straight as files.
void FillQueue(const fs::path& root, int waiting) {
  fs::create_directories(root / "done");
  for (int i = 0; i < waiting; ++i) {
    Job job = MakeJob(i, kT0);
    job.notBefore = kT0 + 24 * 60 * kMsPerMinute;
    std::ofstream(root / (job.id + ".job")) << FormatJob(job);
  }
}

// The median processor time of a dial with waiting jobs beside it.
double MedianDialMs(int waiting, bool events) {
  const test::TempFolder folder("bench-dial");
  const fs::path root = folder / "queue";
  FillQueue(root, waiting);
  FolderJobStore store(root);
  FixedClock clock;
  InstantSender sender;
  Quiet quiet;
  QueueRunner runner(store, clock, sender, quiet);
  if (!runner.Start(nullptr)) return -1;
  QueueWatcher watcher(root);
  if (events) store.SetChangeSource(&watcher);
  runner.RunOnce();  // the first full read is not a dial
  std::vector<double> samples;
  for (int i = 0; i < kDials; ++i) {
    Job due = MakeJob(waiting + i, kT0 + 1);
    if (store.Add(due) != StoreResult::kOk) return -1;
    const double before = CpuMs();
    runner.RunOnce();
    samples.push_back(CpuMs() - before);
  }
  store.SetChangeSource(nullptr);
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

int Run(bool rescanToo) {
  const int sizes[] = {100, 1000, 10'000, 100'000};
  std::printf("%-10s %14s %14s   (median CPU ms per dial, %d dials x %d alternating rounds)\n",
              "waiting", "rescan", "events", kDials, kRounds);
  double eventsAtSmallest = 0;
  double eventsAtLargest = 0;
  for (const int size : sizes) {
    std::vector<double> rescan, events;
    for (int round = 0; round < kRounds; ++round) {
      rescan.push_back(rescanToo ? MedianDialMs(size, false) : 0.0);
      events.push_back(MedianDialMs(size, true));
    }
    std::sort(rescan.begin(), rescan.end());
    std::sort(events.begin(), events.end());
    std::printf("%-10d %14.3f %14.3f\n", size, rescan[kRounds / 2], events[kRounds / 2]);
    if (size == sizes[0]) eventsAtSmallest = events[kRounds / 2];
    eventsAtLargest = events[kRounds / 2];
  }
  const bool flat = eventsAtLargest < 3 * std::max(eventsAtSmallest, 0.05);
  std::printf("goal: a dial's CPU flat from 100 to 100000 jobs: %s (%.3f ms -> %.3f ms)\n",
              flat ? "met" : "NOT met", eventsAtSmallest, eventsAtLargest);
  return flat ? 0 : 1;
}

}  // namespace
}  // namespace beepline::queue

// With --events-only the rescan column (the store reading every job at
// each look, several times a pass) is left out: at 100 000 jobs it takes
// many minutes.
int main(int argc, char** argv) {
  const bool eventsOnly = argc > 1 && std::string(argv[1]) == "--events-only";
  return beepline::queue::Run(!eventsOnly);
}
