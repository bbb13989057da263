// Runners on the database store as processes: one killed at each stage of
// a call, one stopped past its lease while another takes its job, and the
// runner's loop when its listening connection is cut.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_test_support.h"
#include "queue/runner.h"
#include "queue/watcher.h"
#include "queue_pg/store_test_support.h"

namespace beepline::queue {
namespace {

using test::FreshStoreDatabase;
using test::OpenStore;
using test::PostgresEnvironment;
using test::WallNow;

// Sends at once, recording the stages as a modem's call does; before it
// returns, at may step in (to kill or stop the process, say).
class StepSender final : public PageSender {
 public:
  SendOutcome Send(const Job& job, StageRecorder& stages) override {
    {
      const std::lock_guard<std::mutex> hold(m_mutex);
      m_calls.push_back(job.id);
    }
    if (at) at(AttemptStage::kClaimed);
    if (!stages.Record(AttemptStage::kDialling)) return SendOutcome::kNotDialled;
    if (at) at(AttemptStage::kDialling);
    if (!stages.Record(AttemptStage::kCodes)) return SendOutcome::kStopped;
    if (at) at(AttemptStage::kCodes);
    return SendOutcome::kSent;
  }
  std::vector<std::string> Calls() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  std::function<void(AttemptStage)> at;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

class Quiet final : public JobEndListener {
 public:
  void JobEnded(const Job&) override {}
};

RunnerRules FastRules() {
  RunnerRules rules;
  rules.leaseMs = 1000;
  rules.heartbeatMs = 200;
  return rules;
}

// Runs a runner for host-a COM1 in a child process on conninfo, with at
// set on its sender; returns the child's process id.
pid_t RunnerChild(const std::string& conninfo, std::function<void(AttemptStage)> at) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  std::string reason;
  std::unique_ptr<PgJobStore> store = PgJobStore::Open(conninfo, test::FastTimings(), &reason);
  if (!store) ::_exit(3);
  SystemClock clock;
  StepSender sender;
  sender.at = std::move(at);
  Quiet quiet;
  QueueRunner runner(*store, clock, sender, quiet, Claimant{"host-a", "COM1", 0}, FastRules());
  if (!runner.Start(&reason)) ::_exit(4);
  runner.RunOnce();
  ::_exit(0);
}

// Runs the parent's runner (host-b COM1) until done says so or half a
// minute has passed.
void RunUntil(JobStore& store, StepSender& sender, const std::function<bool()>& done) {
  SystemClock clock;
  Quiet quiet;
  QueueRunner runner(store, clock, sender, quiet, Claimant{"host-b", "COM1", 0}, FastRules());
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  const TimeMs giveUp = WallNow() + 30'000;
  while (!done() && WallNow() < giveUp) {
    runner.RunOnce();
    ::usleep(50'000);
  }
}

TEST(PgRunnersTest, ARunnerKilledInACallLeavesItsJobAsFarAsTheCallGot) {
  struct Case {
    AttemptStage killedAt;
    JobState after;
    std::size_t dialsByTheOther;
  };
  // Killed after the claim, before the dial: the other runner sends it
  // once; after the dial, before the codes: it waits for its retry; in the
  // codes: possibly sent, and nobody dials it again.
  const Case cases[] = {{AttemptStage::kClaimed, JobState::kSent, 1},
                        {AttemptStage::kDialling, JobState::kWaiting, 0},
                        {AttemptStage::kCodes, JobState::kPossiblySent, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StageName(c.killedAt)));
    const std::string conninfo = FreshStoreDatabase();
    ASSERT_FALSE(conninfo.empty());
    const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
    Job job = test::MakePage(WallNow(), "0312345678");
    job.retryDelaySeconds = 600;
    ASSERT_EQ(store->Add(job), StoreResult::kOk);

    const AttemptStage killAt = c.killedAt;
    const pid_t child = RunnerChild(conninfo, [killAt](AttemptStage stage) {
      if (stage == killAt) ::raise(SIGKILL);
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the runner was not killed: " << status;

    StepSender other;
    RunUntil(*store, other, [&] {
      const std::optional<Job> now = store->Read(job.id);
      return now && now->state == c.after;
    });
    const std::optional<Job> after = store->Read(job.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, c.after);
    EXPECT_EQ(other.Calls().size(), c.dialsByTheOther);
  }
}

TEST(PgRunnersTest, ARunnerStoppedPastItsLeaseChangesNothingWhenItGoesOn) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job job = test::MakePage(WallNow(), "0312345678");
  job.retryDelaySeconds = 0;
  ASSERT_EQ(store->Add(job), StoreResult::kOk);

  // The child says when it has dialled, then waits to be told to go on.
  int dialled[2];
  int goOn[2];
  ASSERT_EQ(::pipe(dialled), 0);
  ASSERT_EQ(::pipe(goOn), 0);
  const pid_t child = RunnerChild(conninfo, [&](AttemptStage stage) {
    if (stage != AttemptStage::kDialling) return;
    const char byte = 'd';
    if (::write(dialled[1], &byte, 1) != 1) ::_exit(5);
    char answer = 0;
    while (::read(goOn[0], &answer, 1) < 0 && errno == EINTR) {
    }
  });
  char byte = 0;
  ASSERT_EQ(::read(dialled[0], &byte, 1), 1);
  ASSERT_EQ(::kill(child, SIGSTOP), 0);

  // The other runner takes the job over once the lease has run out: the
  // dial that got no further is stopped, and the job sent again.
  StepSender other;
  RunUntil(*store, other, [&] {
    const std::optional<Job> now = store->Read(job.id);
    return now && now->state == JobState::kSent;
  });
  const std::optional<Job> taken = store->Read(job.id);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->state, JobState::kSent);
  ASSERT_EQ(taken->attempts.size(), 2u);
  EXPECT_EQ(taken->attempts[0].outcome, SendOutcome::kStopped);
  EXPECT_EQ(taken->attempts[1].outcome, SendOutcome::kSent);
  EXPECT_EQ(other.Calls().size(), 1u);

  // The stopped runner goes on, finishes its call and ends: its late
  // writes change nothing.
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  ASSERT_EQ(::write(goOn[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(store->Read(job.id), taken);
  for (const int fd : {dialled[0], dialled[1], goOn[0], goOn[1]}) ::close(fd);
}

TEST(PgRunnersTest, AnOutcomeWhileTheServerIsDownIsWrittenOnceWhenItIsBack) {
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  const TimeMs now = WallNow();
  Job first = test::MakePage(now - 1000, "0311111111");
  Job second = test::MakePage(now, "0322222222");
  ASSERT_EQ(store->Add(first), StoreResult::kOk);
  ASSERT_EQ(store->Add(second), StoreResult::kOk);

  beepline::test::TempFolder folder("pg-outbox");
  RunnerRules rules = FastRules();
  rules.leaseMs = 60'000;
  rules.outbox = folder / "outbox";
  SystemClock clock;
  StepSender modem;
  // The server goes down while the first page's codes are on the line.
  bool stopped = false;
  modem.at = [&](AttemptStage stage) {
    if (stage == AttemptStage::kCodes && !stopped) stopped = server.Stop();
  };
  Quiet quiet;
  QueueRunner runner(*store, clock, modem, quiet, Claimant{"host-a", "COM1", 0}, rules);
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  EXPECT_EQ(runner.RunOnce(), RunResult::kStoreFailed);
  ASSERT_TRUE(stopped) << server.Problem();
  // While it is down, no call starts.
  EXPECT_EQ(runner.RunOnce(), RunResult::kStoreFailed);
  EXPECT_EQ(modem.Calls(), std::vector<std::string>{first.id});

  ASSERT_TRUE(server.Start()) << server.Problem();
  EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
  EXPECT_EQ(modem.Calls(), (std::vector<std::string>{first.id, second.id}));
  for (const Job* job : {&first, &second}) {
    const std::optional<Job> ended = store->Read(job->id);
    ASSERT_TRUE(ended) << store->LastError();
    EXPECT_EQ(ended->state, JobState::kSent);
    ASSERT_EQ(ended->attempts.size(), 1u);
    EXPECT_EQ(ended->attempts[0].outcome, SendOutcome::kSent);
  }
  EXPECT_TRUE(test::Names(rules.outbox).empty());
}

// Counts how often the loop looks at its waker, to tell a sleep from a
// spin.
class CountingWaker final : public StoreWaker {
 public:
  explicit CountingWaker(StoreWaker& waker) : m_waker(waker) {}
  int Fd() override {
    ++looks;
    return m_waker.Fd();
  }
  bool Drain() override {
    ++looks;
    return m_waker.Drain();
  }
  int PollMs() const override { return m_waker.PollMs(); }
  std::atomic<int> looks{0};

 private:
  StoreWaker& m_waker;
};

TEST(PgRunnersTest, ACutListenerCostsOnlyThePollAndNothingSpins) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  const std::unique_ptr<PgJobStore> sender = OpenStore(conninfo);
  SystemClock clock;
  StepSender modem;
  Quiet quiet;
  QueueRunner runner(*store, clock, modem, quiet, Claimant{"host-a", "COM1", 0}, FastRules());
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  const std::unique_ptr<StoreWaker> waker = store->Watch(&reason);
  ASSERT_TRUE(waker) << reason;
  CountingWaker counting(*waker);
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::atomic<int> ended{-1};
  std::thread loop(
      [&] { ended = static_cast<int>(RunQueueLoop(runner, counting, clock, stop[0], nullptr)); });
  const auto sentSoon = [&](std::size_t calls) {
    const TimeMs giveUp = WallNow() + 30'000;
    while (modem.Calls().size() < calls && WallNow() < giveUp) ::usleep(10'000);
    return modem.Calls().size() >= calls;
  };

  Job first = test::MakePage(WallNow(), "0311111111");
  ASSERT_EQ(sender->Add(first), StoreResult::kOk);
  EXPECT_TRUE(sentSoon(1));
  ASSERT_TRUE(PostgresEnvironment::Server().Admin(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN%'"));
  Job second = test::MakePage(WallNow(), "0322222222");
  ASSERT_EQ(sender->Add(second), StoreResult::kOk);
  EXPECT_TRUE(sentSoon(2));

  // Idle for a second: a few polls, heartbeats and reconnection steps,
  // never a busy loop.
  const int before = counting.looks;
  ::usleep(1'000'000);
  EXPECT_LT(counting.looks - before, 200);

  ASSERT_EQ(::write(stop[1], "s", 1), 1);
  loop.join();
  EXPECT_EQ(ended, static_cast<int>(LoopEnd::kStopped));
  EXPECT_EQ(modem.Calls(), (std::vector<std::string>{first.id, second.id}));
  ::close(stop[0]);
  ::close(stop[1]);
}

}  // namespace
}  // namespace beepline::queue
