// The database store beside the folder store, on a PostgreSQL server that
// the benchmark starts in a temporary folder (durable: its commits are
// synced, as a real server's are; the folder store syncs every write too).
// Each runner below is a thread with a store of its own that does what a
// runner does for a job, with a sender that answers at once: ClaimNext, the
// dialling and codes stages, the outcome, the move to the done jobs.
//
//   1. claim and journal cost per job, one runner, 2000 jobs, both stores
//   2. 1, 2 and 4 runners on 10 000 jobs to distinct numbers (database):
//      jobs per second and the speed-up over one (goal: 4 runners at least
//      3.5 times one); rounds alternate between the runner counts
//   3. the plain status (list every job, format the table) at 100 000 jobs:
//      database (goal: under 100 ms) and folder
//   4. a runner's processor time per dial (this thread's, so the server's
//      work does not count) with 100 and 100 000 jobs queued for later
//
// Every figure is the median of its rounds. An argument of digits runs only
// those parts ("24"); with "a" the jobs' table is analyzed once it is
// filled (as autovacuum does within a minute of a large change), so that
// the planner knows how few jobs are due.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/status.h"
#include "queue_pg/pg_connection.h"
#include "queue_pg/pg_store.h"
#include "shared/sjis.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_folder.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

TimeMs WallNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

Job Page(int i, TimeMs created) {
  Job job;
  job.created = created;
  job.number = "03" + std::to_string(10'000'000 + i);
  job.message = sjis::FromUtf8("ｻｰﾊﾞｰ ｶﾞ ﾀﾞｳﾝ ｼﾏｼﾀ ") + std::to_string(i);
  job.codeString = "*2*2931451132414243444546#";
  return job;
}

// Adds count jobs, created now (or due only in an hour when later).
bool AddJobs(JobStore& store, int count, int first = 0, bool later = false) {
  constexpr int kChunk = 1000;
  for (int done = 0; done < count; done += kChunk) {
    std::vector<Job> jobs;
    for (int i = done; i < std::min(count, done + kChunk); ++i) {
      jobs.push_back(Page(first + i, WallNow()));
      if (later) jobs.back().notBefore = WallNow() + 3'600'000;
    }
    std::vector<bool> duplicate;
    if (store.AddAll(jobs, duplicate) != StoreResult::kOk) {
      std::fprintf(stderr, "cannot add jobs: %s\n", store.LastError().c_str());
      return false;
    }
  }
  return true;
}

struct RunnerCost {
  int jobs = 0;
  double claimMs = 0;
  double journalMs = 0;
};

// One runner's round: claims and ends jobs until none is due.
RunnerCost RunJobs(JobStore& store, const std::string& host, const std::string& port) {
  RunnerCost cost;
  Claimant owner{host, port, 0};
  std::string reason;
  const std::unique_ptr<RunnerLock> lock = store.Register(owner, 60'000, &reason);
  if (!lock) {
    std::fprintf(stderr, "cannot register: %s\n", reason.c_str());
    return cost;
  }
  const ClaimFilter filter{host, port};
  // No limit that distinct numbers could reach.
  const CallRule rule{};
  auto renewed = Clock::now();
  for (;;) {
    // The heartbeat, as a runner's.
    if (MsSince(renewed) > 5000) {
      lock->Renew();
      renewed = Clock::now();
    }
    const auto claimStart = Clock::now();
    const Claimed claimed = store.ClaimNext(owner, filter, rule, WallNow());
    cost.claimMs += MsSince(claimStart);
    if (claimed.result != StoreResult::kOk) {
      std::fprintf(stderr, "cannot claim: %s\n", store.LastError().c_str());
    }
    if (claimed.result != StoreResult::kOk || !claimed.job) break;
    const auto journalStart = Clock::now();
    const Fence fence{claimed.job->id, owner, static_cast<int>(claimed.job->attempts.size())};
    store.JournalStage(fence, AttemptStage::kDialling, WallNow());
    store.JournalStage(fence, AttemptStage::kCodes, WallNow());
    const TimeMs end = WallNow();
    if (store.JournalAttemptEnd(fence, end, SendOutcome::kSent, {JobState::kSent, {}, end}) !=
        StoreResult::kOk) {
      std::fprintf(stderr, "cannot end %s: %s\n", fence.id.c_str(), store.LastError().c_str());
      break;
    }
    store.MoveToDone(fence.id);
    cost.journalMs += MsSince(journalStart);
    ++cost.jobs;
  }
  return cost;
}

class Bench {
 public:
  Bench() : m_server(true) {}

  bool Ok() {
    if (!m_server.Ok()) std::fprintf(stderr, "%s\n", m_server.Problem().c_str());
    return m_server.Ok();
  }

  // A fresh database with the store's tables.
  std::string Database() {
    const std::string conninfo = m_server.NewDatabase();
    std::string report;
    if (conninfo.empty() || !InitPgStore(conninfo, &report)) {
      std::fprintf(stderr, "no database: %s %s\n", m_server.Problem().c_str(), report.c_str());
      return {};
    }
    return conninfo;
  }

  // The table's statistics, as autovacuum takes them within a minute of a
  // large change: the planner reads from them how few jobs are due.
  static void Analyze(const std::string& conninfo) {
    pg::Connection conn(conninfo);
    conn.Exec("ANALYZE beepline_jobs");
  }

  std::unique_ptr<JobStore> Open(const std::string& conninfo) {
    std::string reason;
    std::unique_ptr<JobStore> store = OpenPgStore(conninfo, QueueTimings{}, &reason);
    if (!store) std::fprintf(stderr, "cannot open: %s\n", reason.c_str());
    return store;
  }

  void PerJobCost() {
    constexpr int kJobs = 2000;
    std::printf("1. claim and journal per job, one runner, %d jobs (ms per job)\n", kJobs);
    std::printf("   %-10s %8s %8s %8s\n", "store", "claim", "journal", "total");
    for (int round = 0; round < 2; ++round) {
      {
        const std::string conninfo = Database();
        std::unique_ptr<JobStore> store = Open(conninfo);
        if (!store || !AddJobs(*store, kJobs)) return;
        const RunnerCost cost = RunJobs(*store, "bench", "COM1");
        Print("database", cost);
      }
      {
        beepline::test::TempFolder folder("bench-pg");
        FolderJobStore store(folder / "queue");
        if (!AddJobs(store, kJobs)) return;
        const RunnerCost cost = RunJobs(store, "bench", "COM1");
        Print("folder", cost);
      }
    }
  }

  void Runners() {
    constexpr int kJobs = 10'000;
    std::printf("2. runners on %d jobs to distinct numbers, database (jobs per second)\n", kJobs);
    const int counts[] = {1, 2, 4};
    std::vector<double> rates[3];
    for (int round = 0; round < 2; ++round) {
      for (int c = 0; c < 3; ++c) {
        const std::string conninfo = Database();
        std::unique_ptr<JobStore> adder = Open(conninfo);
        if (!adder || !AddJobs(*adder, kJobs)) return;
        if (m_analyze) Analyze(conninfo);
        std::vector<int> done(static_cast<std::size_t>(counts[c]), 0);
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int r = 0; r < counts[c]; ++r) {
          threads.emplace_back([&, r] {
            std::unique_ptr<JobStore> store = Open(conninfo);
            if (store) done[r] = RunJobs(*store, "host-" + std::to_string(r), "COM1").jobs;
          });
        }
        for (std::thread& thread : threads) thread.join();
        const double seconds = MsSince(start) / 1000.0;
        int total = 0;
        for (const int n : done) total += n;
        if (total != kJobs) std::fprintf(stderr, "only %d of %d jobs sent\n", total, kJobs);
        rates[c].push_back(total / seconds);
      }
    }
    const double one = Median(rates[0]);
    for (int c = 0; c < 3; ++c) {
      std::printf("   %d runner%s %8.0f jobs/s  %.2fx\n", counts[c], counts[c] == 1 ? " " : "s",
                  Median(rates[c]), Median(rates[c]) / one);
    }
  }

  void Status() {
    constexpr int kJobs = 100'000;
    std::printf("3. plain status at %d jobs (ms: list and format)\n", kJobs);
    const std::string conninfo = Database();
    std::unique_ptr<JobStore> store = Open(conninfo);
    if (!store || !AddJobs(*store, kJobs)) return;
    beepline::test::TempFolder folder("bench-pg-status");
    const fs::path root = folder / "queue";
    fs::create_directories(root / "done");
    // The folder's jobs are written straight as files: adding them one by
    // one, synced, would take far longer than the status.
    for (int i = 0; i < kJobs; ++i) {
      Job job = Page(i, WallNow());
      job.id = "20261220-093000-" + std::to_string(100'000 + i);
      std::ofstream(root / (job.id + ".job"), std::ios::binary) << FormatJob(job);
    }
    FolderJobStore folderStore(root);
    std::vector<double> database;
    std::vector<double> files;
    for (int round = 0; round < 5; ++round) {
      const auto start = Clock::now();
      const JobList list = store->List(JobSet::kAll);
      const std::string table = FormatStatusTable(list);
      database.push_back(MsSince(start));
      if (list.jobs.size() != kJobs) std::fprintf(stderr, "database: jobs missing\n");
      const auto folderStart = Clock::now();
      const JobList folderList = folderStore.List(JobSet::kAll);
      const std::string folderTable = FormatStatusTable(folderList);
      files.push_back(MsSince(folderStart));
      if (folderList.jobs.size() != kJobs) std::fprintf(stderr, "folder: jobs missing\n");
    }
    std::printf("   database %8.1f ms\n   folder   %8.1f ms\n", Median(database), Median(files));
  }

  void CpuPerDial() {
    std::printf("4. a runner's processor time per dial, database (ms, this thread only)\n");
    for (const int queued : {100, 100'000}) {
      const std::string conninfo = Database();
      std::unique_ptr<JobStore> store = Open(conninfo);
      if (!store || !AddJobs(*store, queued, 1'000'000, true)) return;
      if (m_analyze) Analyze(conninfo);
      std::vector<double> cpu;
      std::vector<double> wall;
      for (int dial = 0; dial < 21; ++dial) {
        if (!AddJobs(*store, 1, dial)) return;
        const double cpuStart = ThreadCpuMs();
        const auto start = Clock::now();
        const RunnerCost cost = RunJobs(*store, "bench", "COM1");
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(MsSince(start));
        if (cost.jobs != 1) std::fprintf(stderr, "%d jobs dialled, not 1\n", cost.jobs);
      }
      std::printf("   %6d queued  cpu %6.3f ms  wall %7.2f ms\n", queued, Median(cpu),
                  Median(wall));
    }
  }

 private:
  static void Print(const char* store, const RunnerCost& cost) {
    const double n = std::max(cost.jobs, 1);
    std::printf("   %-10s %8.3f %8.3f %8.3f\n", store, cost.claimMs / n, cost.journalMs / n,
                (cost.claimMs + cost.journalMs) / n);
  }

  beepline::test::PostgresServer m_server;

 public:
  bool m_analyze = false;
};

}  // namespace
}  // namespace beepline::queue

// bench_pg_store [PARTS]: the parts to run, "1234" by default.
int main(int argc, char** argv) {
  const std::string parts = argc > 1 ? argv[1] : "1234";
  beepline::queue::Bench bench;
  if (!bench.Ok()) return 1;
  // "a": the jobs' table analyzed once it is filled, as autovacuum does.
  bench.m_analyze = parts.find('a') != std::string::npos;
  if (parts.find('1') != std::string::npos) bench.PerJobCost();
  if (parts.find('2') != std::string::npos) bench.Runners();
  if (parts.find('3') != std::string::npos) bench.Status();
  if (parts.find('4') != std::string::npos) bench.CpuPerDial();
  return 0;
}
