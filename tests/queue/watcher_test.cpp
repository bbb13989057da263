// The runner's sleep: a new job wakes it, a temporary file does not, a stop
// ends it; and the whole loop on the real clock picks up a job queued while
// it sleeps with nothing due.
#include "queue/watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "queue/queue_test_support.h"
#include "support/files.h"

namespace beepline::queue {
namespace {

using test::kT0;
namespace fs = std::filesystem;

// No wait here is longer than this; past it the test fails instead of hanging.
constexpr int kPatienceMs = 10'000;

TEST(SleepTest, SleepsUntilTheNextEventAndNoLonger) {
  struct Case {
    std::optional<TimeMs> next;
    int ms;
  };
  const Case cases[] = {
      {std::nullopt, -1},            // nothing to wait for but new jobs
      {kT0 - 1, 0},                  // overdue
      {kT0, 0},                      // due
      {kT0 + 1500, 1500},            // soon
      {kT0 + 3600 * 1000, 300'000},  // an hour away: checked again after 5 minutes
  };
  for (const Case& c : cases) EXPECT_EQ(SleepMs(c.next, kT0), c.ms) << c.ms;
}

class QueueWatcherTest : public testing::Test {
 protected:
  QueueWatcherTest() : m_root(m_folder / "queue") { fs::create_directories(m_root); }

  test::TempFolder m_folder{"queue"};
  fs::path m_root;
};

TEST_F(QueueWatcherTest, ANewOrChangedJobWakesIt) {
  QueueWatcher watcher(m_root);
  ASSERT_TRUE(watcher.Ok());
  EXPECT_EQ(watcher.Wait(0), QueueWatcher::Wake::kTimeout);
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  EXPECT_EQ(watcher.Wait(kPatienceMs), QueueWatcher::Wake::kJobsChanged);
  EXPECT_EQ(watcher.Wait(0), QueueWatcher::Wake::kTimeout) << "the events were read";
  StateChange cancel;
  cancel.state = JobState::kCancelled;
  ASSERT_EQ(store.SetState(job.id, {JobState::kQueued}, cancel), StoreResult::kOk);
  EXPECT_EQ(watcher.Wait(kPatienceMs), QueueWatcher::Wake::kJobsChanged);
}

TEST_F(QueueWatcherTest, TemporaryAndLockFilesDoNotWakeIt) {
  QueueWatcher watcher(m_root);
  beepline::test::WriteFile(m_root / ".abc.job.Xy12Z3", "half");
  beepline::test::WriteFile(m_root / "store.lock", "");
  fs::rename(m_root / ".abc.job.Xy12Z3", m_root / ".abc.job.Q1w2e3");
  EXPECT_EQ(watcher.Wait(20), QueueWatcher::Wake::kTimeout);
}

TEST_F(QueueWatcherTest, AStopEndsTheSleep) {
  QueueWatcher watcher(m_root);
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  EXPECT_EQ(watcher.Wait(0, stop[0]), QueueWatcher::Wake::kTimeout);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  EXPECT_EQ(watcher.Wait(-1, stop[0]), QueueWatcher::Wake::kStop);
  ::close(stop[0]);
  ::close(stop[1]);
  EXPECT_FALSE(QueueWatcher(m_folder / "missing").Ok());
  EXPECT_EQ(QueueWatcher(m_folder / "missing").Wait(0), QueueWatcher::Wake::kError);
}

// Sends on the real clock and stops the loop after its first send.
class StoppingSender final : public PageSender {
 public:
  explicit StoppingSender(int stopFd) : m_stopFd(stopFd) {}
  SendOutcome Send(const Job& job, StageRecorder&) override {
    sent.set_value(job.id);
    [[maybe_unused]] const ssize_t n = ::write(m_stopFd, "x", 1);
    return SendOutcome::kSent;
  }
  std::promise<std::string> sent;

 private:
  int m_stopFd;
};

TEST_F(QueueWatcherTest, TheLoopSendsAJobQueuedWhileItSleeps) {
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  SystemClock clock;
  FolderJobStore store(m_root);
  StoppingSender sender(stop[1]);
  std::future<std::string> sent = sender.sent.get_future();
  test::RecordingListener listener;
  QueueRunner runner(store, clock, sender, listener);
  ASSERT_TRUE(runner.Start(nullptr));
  const std::unique_ptr<StoreWaker> watcher = store.Watch(nullptr);
  ASSERT_TRUE(watcher);
  // With nothing queued the loop sleeps until a heartbeat is due: only the
  // new job's file can wake it sooner.
  ASSERT_EQ(runner.NextEventTime(), std::nullopt);
  std::future<LoopEnd> loop = std::async(
      std::launch::async, [&] { return RunQueueLoop(runner, *watcher, clock, stop[0], nullptr); });

  FolderJobStore adder(m_root);
  Job job = test::MakeJob(clock.Now());
  ASSERT_EQ(adder.Add(job), StoreResult::kOk);
  const bool wasSent =
      sent.wait_for(std::chrono::milliseconds(kPatienceMs)) == std::future_status::ready;
  // A loop that never woke is stopped here, so that the test ends.
  if (!wasSent) {
    EXPECT_EQ(::write(stop[1], "x", 1), 1);
  }
  ASSERT_TRUE(wasSent) << "the new job did not wake the loop";
  EXPECT_EQ(sent.get(), job.id);
  ASSERT_EQ(loop.wait_for(std::chrono::milliseconds(kPatienceMs)), std::future_status::ready);
  EXPECT_EQ(loop.get(), LoopEnd::kStopped);
  EXPECT_EQ(adder.Read(job.id)->state, JobState::kSent);
  ::close(stop[0]);
  ::close(stop[1]);
}

}  // namespace
}  // namespace beepline::queue
