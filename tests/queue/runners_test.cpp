// Several runners on one queue folder, one per port: no job is taken twice,
// the call limit holds across them from the shared dial log, a second runner
// for a port is turned away, pinned jobs go only through their port, a
// runner that is gone leaves its jobs to the others, a late write of a
// runner that lost its job changes nothing, and an outcome the store cannot
// take waits in the outbox with no call started meanwhile.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queue/folder_store.h"
#include "queue/outbox.h"
#include "queue/queue_test_support.h"
#include "queue/runner.h"
#include "support/files.h"

namespace beepline::queue {
namespace {

using test::kT0;
namespace fs = std::filesystem;

// Answers every send at once, journalling both stages, and counts the
// dials of every runner that shares it.
class CountingSender final : public PageSender {
 public:
  explicit CountingSender(std::string port) : m_port(std::move(port)) {}

  struct Log {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> dialsByJob;  // id -> ports
  };
  Log* log = nullptr;
  SendOutcome outcome = SendOutcome::kSent;

  SendOutcome Send(const Job& job, StageRecorder& stages) override {
    if (!stages.Record(AttemptStage::kDialling)) return SendOutcome::kNotDialled;
    if (log) {
      const std::lock_guard<std::mutex> lock(log->mutex);
      log->dialsByJob[job.id].push_back(m_port);
    }
    if (!stages.Record(AttemptStage::kCodes)) return SendOutcome::kStopped;
    return outcome;
  }

 private:
  std::string m_port;
};

Claimant RunnerOn(const std::string& port, const std::string& host = "host-a") {
  return Claimant{host, port, ::getpid()};
}

// The dial log's lines: start and number.
std::vector<std::pair<TimeMs, std::string>> DialLog(const fs::path& root) {
  std::vector<std::pair<TimeMs, std::string>> calls;
  const std::string text = beepline::test::ReadFile(root / "dial.log");
  std::size_t at = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t blank = line.find(' ');
    const std::size_t next = line.find(' ', blank + 1);
    calls.emplace_back(std::stoll(line.substr(0, blank)), line.substr(blank + 1, next - blank - 1));
  }
  return calls;
}

class RunnersTest : public testing::Test {
 protected:
  RunnersTest() : m_root(m_folder / "queue") {}

  std::string Queue(TimeMs created, const std::string& number, const std::string& via = {}) {
    FolderJobStore store(m_root);
    Job job = test::MakeJob(created, number);
    job.via = via;
    EXPECT_EQ(store.Add(job), StoreResult::kOk);
    return job.id;
  }

  test::TempFolder m_folder{"runners"};
  fs::path m_root;
};

// Two runners on two ports, each in its own thread with its own store, on
// a real clock and a call window of 300 ms: every job is dialled once, by
// one of them, and no number has a third call within any window in the
// dial log, whichever runner made the calls.
TEST_F(RunnersTest, TwoRunnersShareTheJobsAndTheCallLimit) {
  constexpr TimeMs kWindowMs = 300;
  SystemClock clock;
  const TimeMs start = clock.Now();
  std::set<std::string> ids;
  // Twelve numbers of their own, and six jobs to one number that both
  // runners want at once.
  for (int i = 0; i < 12; ++i)
    ids.insert(Queue(start - 100 + i, "03100000" + std::to_string(10 + i)));
  for (int i = 0; i < 6; ++i) ids.insert(Queue(start - 50 + i, "0399999999"));

  CountingSender::Log log;
  const auto run = [&](const std::string& port) {
    FolderJobStore store(m_root);
    CountingSender sender(port);
    sender.log = &log;
    test::RecordingListener listener;
    RunnerRules rules;
    rules.calls.windowMs = kWindowMs;
    QueueRunner runner(store, clock, sender, listener, RunnerOn(port), rules);
    std::string reason;
    ASSERT_TRUE(runner.Start(&reason)) << reason;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
      ASSERT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
      const std::optional<TimeMs> next = runner.NextEventTime();
      if (!next || store.List(JobSet::kActive).jobs.empty()) return;
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::clamp<TimeMs>(*next - clock.Now(), 1, 50)));
    }
    ADD_FAILURE() << port << " did not finish";
  };
  std::thread first(run, "COM1");
  std::thread second(run, "COM2");
  first.join();
  second.join();

  FolderJobStore store(m_root);
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(log.dialsByJob[id].size(), 1u);
    const std::optional<Job> job = store.Read(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, JobState::kSent);
    EXPECT_EQ(job->attempts.size(), 1u);
  }
  std::map<std::string, std::vector<TimeMs>> byNumber;
  for (const auto& [when, number] : DialLog(m_root)) byNumber[number].push_back(when);
  EXPECT_EQ(byNumber["0399999999"].size(), 6u);
  for (auto& [number, starts] : byNumber) {
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 2; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 2], kWindowMs) << number << " call " << i;
    }
  }
}

TEST_F(RunnersTest, ASecondRunnerForAPortIsTurnedAwayNamingTheFirst) {
  FolderJobStore first(m_root);
  FolderJobStore other(m_root);
  Claimant com1 = RunnerOn("COM1");
  const std::unique_ptr<RunnerLock> held = first.Register(com1, 60'000, nullptr);
  ASSERT_TRUE(held);
  struct Row {
    const char* port;
    bool taken;
  };
  for (const Row& row : {Row{"COM1", false}, Row{"COM2", true}, Row{"COM4", true}}) {
    SCOPED_TRACE(row.port);
    Claimant owner = RunnerOn(row.port, "host-b");
    std::string reason;
    const std::unique_ptr<RunnerLock> lock = other.Register(owner, 60'000, &reason);
    EXPECT_EQ(lock != nullptr, row.taken) << reason;
    if (!row.taken) {
      EXPECT_EQ(reason, "COM1 of the queue in " + m_root.string() +
                            " already has a runner (process " + std::to_string(::getpid()) + ")");
    }
  }
  Claimant bad = RunnerOn("COM9");
  std::string reason;
  EXPECT_FALSE(other.Register(bad, 60'000, &reason));
  EXPECT_NE(reason.find("'COM9' is no port"), std::string::npos) << reason;
}

// A job pinned to a port goes only through it, on any host or on the host
// named; an unpinned job goes through any.
TEST_F(RunnersTest, PinnedJobsAreTakenOnlyByTheirPort) {
  struct Row {
    const char* via;
    const char* takenBy;  // the runner that sends it, "" for none
  };
  const Row rows[] = {
      {"", "host-a COM1"},
      {"COM2", "host-a COM2"},
      {"host-a:COM1", "host-a COM1"},
      {"host-b:COM1", ""},
      {"COM3", ""},
  };
  std::map<std::string, std::string> idOf;
  TimeMs created = kT0;
  for (const Row& row : rows) {
    idOf[row.via] = Queue(created, "031234567" + std::to_string(created % 10), row.via);
    ++created;
  }

  test::VirtualClock clock;
  clock.now = kT0 + kMsPerMinute;
  std::map<std::string, std::vector<std::string>> sentBy;
  for (const char* port : {"COM1", "COM2"}) {
    FolderJobStore store(m_root);
    CountingSender sender(port);
    test::RecordingListener listener;
    QueueRunner runner(store, clock, sender, listener, RunnerOn(port));
    ASSERT_TRUE(runner.Start(nullptr));
    EXPECT_EQ(runner.RunOnce(), RunResult::kIdle);
    for (const Job& job : listener.ended) sentBy[job.id].push_back(std::string("host-a ") + port);
  }
  FolderJobStore store(m_root);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.via);
    const std::string& id = idOf[row.via];
    const std::optional<Job> job = store.Read(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->via, row.via);
    if (*row.takenBy == '\0') {
      EXPECT_EQ(job->state, JobState::kQueued);
      EXPECT_TRUE(sentBy[id].empty());
    } else {
      EXPECT_EQ(job->state, JobState::kSent);
      EXPECT_EQ(sentBy[id], std::vector<std::string>{row.takenBy});
    }
  }
}

// A runner killed in a call leaves its job to another runner of the
// folder, which ends it as far as its stages say, once only; a runner that
// is alive keeps its job.
TEST_F(RunnersTest, ARunnerThatIsGoneLeavesItsJobToTheOthers) {
  struct Row {
    const char* name;
    AttemptStage killedAfter;
    JobState after;  // once the other runner has looked
    std::size_t dialsByOther;
  };
  const Row rows[] = {
      {"claimed, not dialled", AttemptStage::kClaimed, JobState::kSent, 1},
      {"dialled, codes not begun", AttemptStage::kDialling, JobState::kWaiting, 0},
      {"codes begun", AttemptStage::kCodes, JobState::kPossiblySent, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_root);
    const std::string id = Queue(kT0, "0312345678");
    const Claimant gone = RunnerOn("COM1");
    const int signal = test::RunInChild([&] {
      FolderJobStore store(m_root);
      Claimant owner{gone.host, gone.port, ::getpid()};
      const std::unique_ptr<RunnerLock> lock = store.Register(owner, 60'000, nullptr);
      const Claimed claimed = store.ClaimNext(owner, {owner.host, owner.port}, {}, kT0 + 1);
      if (!lock || !claimed.job) ::_exit(1);
      const Fence fence{id, owner, 1};
      if (row.killedAfter >= AttemptStage::kDialling)
        store.JournalStage(fence, AttemptStage::kDialling, kT0 + 2);
      if (row.killedAfter >= AttemptStage::kCodes)
        store.JournalStage(fence, AttemptStage::kCodes, kT0 + 3);
      ::raise(SIGKILL);
    });
    ASSERT_EQ(signal, SIGKILL);

    FolderJobStore store(m_root);
    CountingSender sender("COM2");
    CountingSender::Log log;
    sender.log = &log;
    test::VirtualClock clock;
    clock.now = kT0 + 10;
    test::RecordingListener listener;
    QueueRunner other(store, clock, sender, listener, RunnerOn("COM2"));
    std::vector<std::string> notices;
    other.SetNotices([&](const std::string& text) { notices.push_back(text); });
    ASSERT_TRUE(other.Start(nullptr));
    EXPECT_EQ(other.RunOnce(), RunResult::kIdle);
    const std::optional<Job> job = store.Read(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, row.after);
    EXPECT_EQ(log.dialsByJob[id].size(), row.dialsByOther);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find("its runner is gone"), std::string::npos) << notices[0];
  }

  // Alive: a claim of a runner that holds its port's lock stays its own.
  fs::remove_all(m_root);
  const std::string id = Queue(kT0, "0312345678");
  FolderJobStore mine(m_root);
  Claimant owner = RunnerOn("COM1");
  const std::unique_ptr<RunnerLock> lock = mine.Register(owner, 60'000, nullptr);
  ASSERT_TRUE(mine.ClaimNext(owner, {owner.host, owner.port}, {}, kT0 + 1).job);
  FolderJobStore theirs(m_root);
  Claimant other = RunnerOn("COM2");
  const std::unique_ptr<RunnerLock> otherLock = theirs.Register(other, 60'000, nullptr);
  std::vector<Job> taken;
  EXPECT_EQ(theirs.TakeOverLapsed(other, kT0 + 2, taken), StoreResult::kOk);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(mine.JournalStage(Fence{id, owner, 1}, AttemptStage::kDialling, kT0 + 3),
            StoreResult::kOk);
}

// Every change a runner makes names it and its attempt: once another
// runner has taken the job over, or the attempt is another, the change is
// refused and nothing moves.
TEST_F(RunnersTest, ALateWriteOfARunnerThatLostItsJobChangesNothing) {
  const std::string id = Queue(kT0, "0312345678");
  FolderJobStore store(m_root);
  const Claimant first{"host-a", "COM1", 111};
  const Claimant second{"host-a", "COM2", 222};
  ASSERT_TRUE(store.ClaimNext(first, {"host-a", "COM1"}, {}, kT0 + 1).job);
  ASSERT_EQ(store.JournalStage(Fence{id, first, 1}, AttemptStage::kDialling, kT0 + 2),
            StoreResult::kOk);
  // The first runner's lock is free: its claim has lapsed.
  std::vector<Job> taken;
  ASSERT_EQ(store.TakeOverLapsed(second, kT0 + 3, taken), StoreResult::kOk);
  ASSERT_EQ(taken.size(), 1u);
  const Job before = *store.Read(id);
  EXPECT_EQ(before.claimant, second);

  StateChange sent;
  sent.state = JobState::kSent;
  sent.ended = kT0 + 4;
  struct Row {
    const char* name;
    Fence fence;
  };
  const Row rows[] = {
      {"the runner that lapsed", Fence{id, first, 1}},
      {"another attempt", Fence{id, second, 2}},
      {"no such job", Fence{"20261220-093000-000000", second, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(store.JournalStage(row.fence, AttemptStage::kCodes, kT0 + 4), StoreResult::kLost);
    EXPECT_EQ(store.JournalAttemptEnd(row.fence, kT0 + 4, SendOutcome::kSent, sent),
              StoreResult::kLost);
    EXPECT_EQ(store.ReplayOutcome(row.fence, kT0 + 4, SendOutcome::kSent, sent),
              StoreResult::kLost);
    EXPECT_EQ(*store.Read(id), before);
  }
  // The one that holds it now may, and a stage goes only forward.
  EXPECT_EQ(store.JournalStage(Fence{id, second, 1}, AttemptStage::kClaimed, kT0 + 5),
            StoreResult::kWrongState);
  EXPECT_EQ(store.JournalAttemptEnd(Fence{id, second, 1}, kT0 + 5, std::nullopt,
                                    StateChange{JobState::kPossiblySent}),
            StoreResult::kOk);
  // An outcome that waited meets a job found possibly sent: it says what
  // became of the codes.
  EXPECT_EQ(store.ReplayOutcome(Fence{id, first, 1}, kT0 + 6, SendOutcome::kSent, sent),
            StoreResult::kOk);
  EXPECT_EQ(store.Read(id)->state, JobState::kSent);
  EXPECT_EQ(store.Read(id)->attempts.back().outcome, SendOutcome::kSent);
}

// The folder store with writes that fail on demand: the outcome and the
// claims, as a store that cannot be reached.
class FlakyStore final : public JobStore {
 public:
  explicit FlakyStore(JobStore& inner) : m_inner(inner) {}
  bool down = false;
  StoreResult renew = StoreResult::kOk;
  bool refuseRegister = false;

  StoreResult AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                      TimeMs keyWindowMs) override {
    return m_inner.AddJobs(jobs, duplicate, keyWindowMs);
  }
  JobList List(JobSet which) override { return m_inner.List(which); }
  std::optional<Job> Read(std::string_view id) override { return m_inner.Read(id); }
  std::unique_ptr<RunnerLock> Register(Claimant& owner, TimeMs leaseMs,
                                       std::string* reason) override {
    if (refuseRegister) {
      if (reason) *reason = "the store is down";
      return nullptr;
    }
    class Lock final : public RunnerLock {
     public:
      Lock(std::unique_ptr<RunnerLock> inner, const StoreResult& renew)
          : m_inner(std::move(inner)), m_renew(renew) {}
      StoreResult Renew() override { return m_renew; }

     private:
      std::unique_ptr<RunnerLock> m_inner;
      const StoreResult& m_renew;
    };
    std::unique_ptr<RunnerLock> inner = m_inner.Register(owner, leaseMs, reason);
    if (!inner) return nullptr;
    return std::make_unique<Lock>(std::move(inner), renew);
  }
  Claimed ClaimNext(const Claimant& owner, const ClaimFilter& filter, const CallRule& rule,
                    TimeMs now) override {
    if (down) return {StoreResult::kFailed, std::nullopt};
    return m_inner.ClaimNext(owner, filter, rule, now);
  }
  std::optional<TimeMs> NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                      TimeMs now) override {
    return m_inner.NextEventTime(filter, rule, now);
  }
  StoreResult ExpireDue(TimeMs now, std::vector<Job>& ended) override {
    return m_inner.ExpireDue(now, ended);
  }
  StoreResult JournalStage(const Fence& fence, AttemptStage stage, TimeMs now) override {
    return m_inner.JournalStage(fence, stage, now);
  }
  StoreResult JournalAttemptEnd(const Fence& fence, TimeMs when, std::optional<SendOutcome> outcome,
                                const StateChange& next) override {
    if (down) return StoreResult::kFailed;
    return m_inner.JournalAttemptEnd(fence, when, outcome, next);
  }
  StoreResult ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                            const StateChange& next) override {
    if (down) return StoreResult::kFailed;
    return m_inner.ReplayOutcome(fence, when, outcome, next);
  }
  StoreResult TakeOverLapsed(const Claimant& owner, TimeMs now, std::vector<Job>& taken) override {
    return m_inner.TakeOverLapsed(owner, now, taken);
  }
  StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                       const StateChange& change) override {
    return m_inner.SetState(id, from, change);
  }
  StoreResult MoveToDone(std::string_view id) override { return m_inner.MoveToDone(id); }
  int RemoveOldDone(TimeMs endedBefore) override { return m_inner.RemoveOldDone(endedBefore); }
  std::unique_ptr<StoreWaker> Watch(std::string* reason) override { return m_inner.Watch(reason); }
  std::string LastError() const override {
    return down ? std::string("the store is down") : m_inner.LastError();
  }

 private:
  JobStore& m_inner;
};

// What a runner on COM1 needs whose store fails on demand: a folder store
// behind a FlakyStore, a sender that counts its calls and a virtual clock
// just after the jobs were queued.
struct FlakyRig {
  explicit FlakyRig(const fs::path& root) : folder(root), store(folder), sender("COM1") {
    sender.log = &log;
    clock.now = kT0 + 10;
  }
  FolderJobStore folder;
  FlakyStore store;
  CountingSender sender;
  CountingSender::Log log;
  test::VirtualClock clock;
  test::RecordingListener listener;
};

// The store fails as the call ends: the outcome waits in the outbox, no
// call starts while it does, and once the store is back it is written, the
// job sent once; a runner started afresh finds it there too.
TEST_F(RunnersTest, AnOutcomeTheStoreCannotTakeWaitsAndNothingIsDialledMeanwhile) {
  const fs::path outbox = m_folder / "outbox" / "COM1";
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "a new runner replays it" : "the runner replays it");
    fs::remove_all(m_root);
    fs::remove_all(outbox);
    const std::string first = Queue(kT0, "0311111111");
    const std::string second = Queue(kT0 + 1, "0322222222");
    FlakyRig rig(m_root);
    auto& [folder, store, sender, log, clock, listener] = rig;
    RunnerRules rules;
    rules.outbox = outbox;
    // The sender's call ends as the store goes away.
    class DownAfterCall final : public PageSender {
     public:
      DownAfterCall(PageSender& inner, FlakyStore& store) : m_inner(inner), m_store(store) {}
      SendOutcome Send(const Job& job, StageRecorder& stages) override {
        const SendOutcome outcome = m_inner.Send(job, stages);
        // Once: the first call's outcome meets a store that is down.
        if (!m_dropped) m_store.down = true;
        m_dropped = true;
        return outcome;
      }

     private:
      PageSender& m_inner;
      FlakyStore& m_store;
      bool m_dropped = false;
    };
    DownAfterCall dropping(sender, store);
    {
      QueueRunner runner(store, clock, dropping, listener, RunnerOn("COM1"), rules);
      ASSERT_TRUE(runner.Start(nullptr));
      EXPECT_EQ(runner.RunOnce(), RunResult::kStoreFailed);
      EXPECT_NE(runner.LastProblem().find("waits in " + outbox.string()), std::string::npos)
          << runner.LastProblem();
      ASSERT_EQ(test::Names(outbox).size(), 1u);
      EXPECT_EQ(folder.Read(first)->state, JobState::kDialling);
      // Down: nothing is dialled, however often it is asked.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(runner.RunOnce(), RunResult::kStoreFailed);
      EXPECT_EQ(log.dialsByJob.size(), 1u);
      store.down = false;
      if (!restart) {
        EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
      }
    }
    if (restart) {
      // The next runner of the port writes it before it takes over the job.
      QueueRunner next(store, clock, sender, listener, RunnerOn("COM1", "host-b"), rules);
      ASSERT_TRUE(next.Start(nullptr));
      EXPECT_EQ(next.RunOnce(), RunResult::kIdle) << next.LastProblem();
    }
    EXPECT_TRUE(test::Names(outbox).empty());
    EXPECT_EQ(folder.Read(first)->state, JobState::kSent);
    EXPECT_EQ(folder.Read(second)->state, JobState::kSent);
    EXPECT_EQ(log.dialsByJob[first].size(), 1u);
    EXPECT_EQ(log.dialsByJob[second].size(), 1u);
  }
}

// A runner whose registration was taken over dials nothing until it has
// registered again; one whose renewal fails within its lease goes on.
TEST_F(RunnersTest, ARunnerWhoseRegistrationLapsedDialsNothingUntilRegisteredAgain) {
  struct Row {
    const char* name;
    StoreResult renew;
    bool dialsAtOnce;
  };
  const Row rows[] = {
      {"the renewal fails within the lease", StoreResult::kFailed, true},
      {"the registration was taken over", StoreResult::kLost, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_root);
    const std::string id = Queue(kT0, "0312345678");
    FlakyRig rig(m_root);
    auto& [folder, store, sender, log, clock, listener] = rig;
    RunnerRules rules;
    rules.heartbeatMs = 0;  // renewed at every pass
    QueueRunner runner(store, clock, sender, listener, RunnerOn("COM1"), rules);
    ASSERT_TRUE(runner.Start(nullptr));
    store.renew = row.renew;
    store.refuseRegister = true;
    if (row.dialsAtOnce) {
      EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
      EXPECT_EQ(log.dialsByJob[id].size(), 1u);
      continue;
    }
    EXPECT_EQ(runner.RunOnce(), RunResult::kStoreFailed);
    EXPECT_NE(runner.LastProblem().find("cannot register again"), std::string::npos)
        << runner.LastProblem();
    EXPECT_TRUE(log.dialsByJob.empty());
    EXPECT_EQ(folder.Read(id)->state, JobState::kQueued);
    store.refuseRegister = false;
    store.renew = StoreResult::kOk;
    EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
    EXPECT_EQ(log.dialsByJob[id].size(), 1u);
  }
}

// An intake key is taken for its window: the same key within it adds
// nothing, after it a new job.
TEST_F(RunnersTest, AnIntakeKeyIsTakenForItsWindow) {
  constexpr TimeMs kWindowMs = 15 * kMsPerMinute;
  FolderJobStore store(m_root);
  Job first = test::MakeJob(kT0);
  first.intakeKey = "alert-1";
  ASSERT_EQ(store.Add(first, kWindowMs), StoreResult::kOk);
  struct Row {
    const char* name;
    TimeMs created;
    TimeMs window;
    StoreResult result;
  };
  const Row rows[] = {
      {"within the window", kT0 + kWindowMs - 1, kWindowMs, StoreResult::kDuplicate},
      {"at its end", kT0 + kWindowMs, kWindowMs, StoreResult::kOk},
      {"kept for ever", kT0 + 100 * kWindowMs, kKeyKeptForever, StoreResult::kDuplicate},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Job again = test::MakeJob(row.created);
    again.intakeKey = "alert-1";
    EXPECT_EQ(store.Add(again, row.window), row.result);
    if (row.result == StoreResult::kDuplicate) {
      EXPECT_EQ(again.id, first.id);
    }
    if (row.result == StoreResult::kOk) {
      EXPECT_NE(again.id, first.id);
      // The new job holds the key from now on.
      Job third = test::MakeJob(row.created + 1);
      third.intakeKey = "alert-1";
      EXPECT_EQ(store.Add(third, kWindowMs), StoreResult::kDuplicate);
    }
  }
}

// The dial log is cut down to the recent calls once it is large; the calls
// left still hold their number back.
TEST_F(RunnersTest, ALargeDialLogKeepsOnlyItsRecentCalls) {
  FolderJobStore store(m_root);
  ASSERT_TRUE(store.EnsureFolders());
  std::string old;
  for (int i = 0; old.size() <= (1u << 20); ++i) {
    old += std::to_string(kT0 - kMsPerMinute + i) + " 0399999999 x 1 host-a COM1 1\n";
  }
  const std::string recent = std::to_string(kT0 + 1) + " 0312345678 y 1 host-a COM1 1\n" +
                             std::to_string(kT0 + 2) + " 0312345678 z 1 host-a COM2 2\n";
  beepline::test::WriteFile(m_root / "dial.log", old + recent);
  store.RemoveOldDone(kT0);
  EXPECT_EQ(beepline::test::ReadFile(m_root / "dial.log"), recent);
  const std::string id = Queue(kT0 + 3, "0312345678");
  const Claimant owner = RunnerOn("COM1");
  EXPECT_FALSE(store.ClaimNext(owner, {owner.host, owner.port}, {}, kT0 + 10).job)
      << "two calls within the window";
  EXPECT_EQ(store.ClaimNext(owner, {owner.host, owner.port}, {}, kT0 + 1 + kNumberWindowMs).job->id,
            id);
}

TEST(OutboxEntryTest, AnEntryReadsBackAsItWasWritten) {
  OutboxEntry entry;
  entry.fence = Fence{"20261220-093000-1a2b3c", Claimant{"host a", "COM2", 77}, 3};
  entry.when = kT0;
  entry.outcome = SendOutcome::kBusy;
  entry.next.state = JobState::kWaiting;
  entry.next.nextTry = kT0 + 180'000;
  const std::optional<OutboxEntry> back = ParseOutboxEntry(FormatOutboxEntry(entry));
  ASSERT_TRUE(back);
  entry.fence.owner.host = "host_a";  // one word, as claimants are stored
  EXPECT_EQ(*back, entry);
  const std::string text = FormatOutboxEntry(entry);
  for (const std::string& broken :
       {text.substr(0, text.size() - 4), std::string("x") + text,
        std::string(text).replace(text.find("attempt=3"), 9, "attempt=0")}) {
    EXPECT_FALSE(ParseOutboxEntry(broken)) << broken;
  }
}

}  // namespace
}  // namespace beepline::queue
