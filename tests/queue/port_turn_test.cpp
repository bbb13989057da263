// The port's turn between the window and the queue: the window's mark for a
// port it wants, and the runner that leaves the port alone while the mark
// stands or another program holds it, and looks again every little while
// instead of sleeping through the whole line wait.
#include "queue/port_wanted.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/queue_test_support.h"
#include "queue/runner.h"

namespace beepline::queue {
namespace {

using test::kT0;
constexpr TimeMs kS = kMsPerSecond;
constexpr const char* kDevice = "/dev/ttyUSB0";

TEST(PortWantedMark, StandsWhileItsProcessWantsThePort) {
  enum class Mark { kNone, kStanding, kDropped, kLeftByADeadProcess, kOfAnotherDevice };
  struct Case {
    const char* name;
    Mark mark;
    bool wanted;
  };
  const Case cases[] = {
      {"no mark", Mark::kNone, false},
      {"a mark that stands", Mark::kStanding, true},
      {"a mark dropped after the send", Mark::kDropped, false},
      {"a mark of a process that died", Mark::kLeftByADeadProcess, false},
      {"a mark for another device", Mark::kOfAnotherDevice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder{"marks"};
    const std::filesystem::path marks = PortMarkFolder(folder.Path());
    PortWantedMark mark;
    switch (c.mark) {
      case Mark::kNone:
        break;
      case Mark::kStanding:
        mark = PortWantedMark(marks, kDevice);
        ASSERT_TRUE(mark.Ok());
        break;
      case Mark::kDropped:
        mark = PortWantedMark(marks, kDevice);
        mark.Drop();
        break;
      case Mark::kLeftByADeadProcess:
        // The process dies with its mark standing: the file stays, unlocked.
        EXPECT_EQ(test::RunInChild([&] {
                    PortWantedMark left(marks, kDevice);
                    ::_exit(left.Ok() ? 0 : 1);
                  }),
                  0);
        ASSERT_TRUE(std::filesystem::exists(PortMarkFile(marks, kDevice)));
        break;
      case Mark::kOfAnotherDevice:
        mark = PortWantedMark(marks, "/dev/ttyUSB1");
        break;
    }
    EXPECT_EQ(PortWanted(marks, kDevice), c.wanted);
    EXPECT_EQ(PortFreeForQueue(marks, kDevice), !c.wanted);
  }
}

// A second window that wants the same port (another settings file) finds
// the mark standing and goes on at once instead of waiting for it.
TEST(PortWantedMark, AMarkAnotherProcessHoldsIsNeverWaitedFor) {
  test::TempFolder folder{"marks"};
  const std::filesystem::path marks = PortMarkFolder(folder.Path());
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    PortWantedMark held(marks, kDevice);
    const char answer = held.Ok() ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
    char any;
    n = ::read(release[0], &any, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char answer = 'n';
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  {
    PortWantedMark second(marks, kDevice);
    EXPECT_FALSE(second.Ok());
    EXPECT_TRUE(PortWanted(marks, kDevice));
  }
  EXPECT_TRUE(PortWanted(marks, kDevice)) << "the other's mark stands";
  ::close(release[1]);
  ::waitpid(other, nullptr, 0);
  ::close(ready[0]);
  EXPECT_FALSE(PortWanted(marks, kDevice));
}

TEST(PortWantedMark, TwoDevicesNeverShareAMarkFile) {
  const std::filesystem::path folder = "/q";
  EXPECT_NE(PortMarkFile(folder, "/dev/a/b"), PortMarkFile(folder, "/dev/a%2Fb"));
  EXPECT_EQ(PortMarkFile(folder, "/dev/ttyS1").parent_path(), folder);
}

// A sender that says whether the port is free, as the modem's sender does
// from the window's mark and the port's lock.
class TellingSender final : public PageSender {
 public:
  explicit TellingSender(test::ScriptedSender& sends) : m_sends(sends) {}
  SendOutcome Send(const Job& job, StageRecorder& stages) override {
    return m_sends.Send(job, stages);
  }
  std::optional<bool> PortFree() override {
    ++looks;
    return free;
  }
  bool free = true;
  int looks = 0;

 private:
  test::ScriptedSender& m_sends;
};

class PortTurnTest : public testing::Test {
 protected:
  PortTurnTest()
      : m_store(m_folder.Path() / "queue"),
        m_sends(m_clock),
        m_sender(m_sends),
        m_runner(m_store, m_clock, m_sender, m_listener) {}

  std::string Queue() {
    Job job = test::MakeJob(m_clock.now);
    m_clock.now += 1;
    EXPECT_EQ(m_store.Add(job), StoreResult::kOk);
    return job.id;
  }

  test::TempFolder m_folder{"turn"};
  FolderJobStore m_store;
  test::VirtualClock m_clock;
  test::ScriptedSender m_sends;
  TellingSender m_sender;
  test::RecordingListener m_listener;
  QueueRunner m_runner;
};

// The window wants the port: the job is not claimed, nothing is journalled,
// and the runner looks again within a few seconds, not after the whole line
// wait; once the port is free the job goes at the next look.
TEST_F(PortTurnTest, AWantedPortIsLeftAloneAndLookedAtAgainSoon) {
  const std::string id = Queue();
  ASSERT_TRUE(m_runner.Start(nullptr));
  m_sender.free = false;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kLineHeld);
  EXPECT_TRUE(m_sends.calls.empty());
  const std::optional<Job> held = m_store.Read(id);
  EXPECT_EQ(held->state, JobState::kQueued);
  EXPECT_TRUE(held->attempts.empty()) << "no claim, no journal";
  EXPECT_EQ(m_runner.NextEventTime(), m_clock.now + kLinePollMs);

  // Still wanted at the next look: the job waits on.
  m_clock.now += kLinePollMs;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kLineHeld);
  EXPECT_TRUE(m_sends.calls.empty());

  m_clock.now += kLinePollMs;
  m_sender.free = true;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  ASSERT_EQ(m_sends.calls.size(), 1u);
  EXPECT_LT(m_sends.calls[0].start, kT0 + kLineWaitMs);
  EXPECT_EQ(m_store.Read(id)->state, JobState::kSent);
}

// A port that turned out held at the open (taken between the look and the
// claim) is looked at again in the same way.
TEST_F(PortTurnTest, APortFoundHeldAtTheOpenIsLookedAtAgainSoon) {
  const std::string id = Queue();
  m_sends.outcomes["0312345678"] = {SendOutcome::kPortHeld};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kLineHeld);
  ASSERT_EQ(m_sends.calls.size(), 1u);
  EXPECT_EQ(m_runner.NextEventTime(), m_clock.now + kLinePollMs);
  m_clock.now += kLinePollMs;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sends.calls.size(), 2u);
  EXPECT_EQ(m_store.Read(id)->state, JobState::kSent);
  EXPECT_EQ(CountedAttempts(*m_store.Read(id)), 1);
}

// With nothing due the port is never looked at.
TEST_F(PortTurnTest, AnIdleRunnerDoesNotLookAtThePort) {
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.looks, 0);
  EXPECT_EQ(m_runner.NextEventTime(), std::nullopt);
}

}  // namespace
}  // namespace beepline::queue
