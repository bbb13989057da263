// The runner with the folder store, a virtual clock and a scripted sender:
// the journal is on disk before every dial, no job holds up another, a
// runner killed at any step loses no job and sends none twice, and the
// user's resend and cancel.
#include "queue/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/queue_test_support.h"
#include "queue/watcher.h"
#include "support/files.h"

namespace beepline::queue {
namespace {

using test::kT0;
namespace fs = std::filesystem;
constexpr TimeMs kS = kMsPerSecond;
constexpr const char* kBusyNumber = "0311111111";
constexpr const char* kGoodNumber = "0322222222";

class QueueRunnerTest : public testing::Test {
 protected:
  QueueRunnerTest()
      : m_store(m_folder / "queue"),
        m_sender(m_clock),
        m_runner(m_store, m_clock, m_sender, m_listener) {}

  // Queues a job to number, created a millisecond after the one before.
  std::string Queue(const std::string& number) {
    Job job = test::MakeJob(m_clock.now, number);
    m_clock.now += 1;
    EXPECT_EQ(m_store.Add(job), StoreResult::kOk);
    return job.id;
  }

  JobState StateOf(const std::string& id) { return m_store.Read(id)->state; }

  std::vector<std::string> DialledIds() const {
    std::vector<std::string> ids;
    for (const auto& call : m_sender.calls) ids.push_back(call.id);
    return ids;
  }

  test::TempFolder m_folder{"queue"};
  FolderJobStore m_store;
  test::VirtualClock m_clock;
  test::ScriptedSender m_sender;
  test::RecordingListener m_listener;
  QueueRunner m_runner;
};

TEST_F(QueueRunnerTest, EveryDialIsJournalledOnDiskBeforeItStarts) {
  const std::string id = Queue(kGoodNumber);
  ASSERT_TRUE(m_runner.Start(nullptr));
  std::optional<Job> duringDial;
  m_sender.duringSend = [&](const Job& job) {
    duringDial = FolderJobStore(m_store.Root()).Read(job.id);
  };
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  ASSERT_TRUE(duringDial);
  EXPECT_EQ(duringDial->state, JobState::kDialling);
  ASSERT_EQ(duringDial->attempts.size(), 1u);
  EXPECT_EQ(duringDial->attempts[0],
            (Attempt{kT0 + 1, std::nullopt, std::nullopt, AttemptStage::kDialling}));
  EXPECT_EQ(duringDial->claimant, ThisProcess());
  // And its outcome after it.
  const std::optional<Job> done = m_store.Read(id);
  EXPECT_EQ(done->state, JobState::kSent);
  EXPECT_EQ(done->attempts[0], (Attempt{kT0 + 1, kT0 + 1 + test::ScriptedSender::kDialMs,
                                        SendOutcome::kSent, AttemptStage::kCodes}));
  EXPECT_EQ(test::Names(m_store.Root() / "done"), std::vector<std::string>{id + ".job"});
}

TEST_F(QueueRunnerTest, ABusyNumberDoesNotHoldUpAGoodOne) {
  const std::string busy = Queue(kBusyNumber);
  const std::string good = Queue(kGoodNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kBusy, SendOutcome::kBusy, SendOutcome::kSent};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  // The busy one was tried first (it is older) and waits; the good one went
  // out straight after it.
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{busy, good}));
  EXPECT_EQ(StateOf(good), JobState::kSent);
  EXPECT_EQ(StateOf(busy), JobState::kWaiting);
  EXPECT_EQ(m_store.Read(busy)->nextTry, kT0 + 2 + 30 * kS + 180 * kS);
  EXPECT_EQ(m_runner.NextEventTime(), kT0 + 2 + 210 * kS);

  // A job queued while the busy one waits goes out at once.
  m_clock.now = kT0 + 100 * kS;
  const std::string later = Queue(kGoodNumber);
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds().back(), later);
  EXPECT_EQ(StateOf(busy), JobState::kWaiting);
}

TEST_F(QueueRunnerTest, AFailedJobDoesNotHoldUpTheNext) {
  const std::string broken = Queue(kBusyNumber);
  const std::string good = Queue(kGoodNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kModemError};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{broken, good}));
  EXPECT_EQ(StateOf(broken), JobState::kFailed);
  EXPECT_EQ(StateOf(good), JobState::kSent);
  ASSERT_EQ(m_listener.ended.size(), 2u);
  EXPECT_EQ(m_listener.ended[0].id, broken);
  EXPECT_EQ(m_listener.ended[1].id, good);
  EXPECT_EQ(m_runner.NextEventTime(), std::nullopt);
}

TEST_F(QueueRunnerTest, AThirdJobToOneNumberWaitsForTheCallLimit) {
  const std::string first = Queue("03-1234-5678");
  const std::string second = Queue("0312345678");
  const std::string third = Queue("03 1234 5678");
  const std::string other = Queue(kGoodNumber);
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  // Two calls to the number at 4 ms and 30 s after; the third waits for
  // three minutes after the first, and the other number does not wait.
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{first, second, other}));
  EXPECT_EQ(StateOf(third), JobState::kQueued);
  EXPECT_EQ(m_runner.NextEventTime(), kT0 + 4 + 180 * kS);
  m_clock.now = kT0 + 4 + 170 * kS;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.calls.size(), 3u);
  m_clock.now = kT0 + 4 + 190 * kS;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds().back(), third);
}

TEST_F(QueueRunnerTest, TheCallLimitCountsTheCallsOfEarlierRunners) {
  Queue(kGoodNumber);
  Queue(kGoodNumber);
  {
    QueueRunner first(m_store, m_clock, m_sender, m_listener);
    ASSERT_TRUE(first.Start(nullptr));
    EXPECT_EQ(first.RunOnce(), RunResult::kIdle);
    ASSERT_EQ(m_sender.calls.size(), 2u);
  }
  // A new runner a minute later finds both calls in the done jobs'
  // journals.
  m_clock.now += 60 * kS;
  const std::string third = Queue(kGoodNumber);
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.calls.size(), 2u);
  EXPECT_EQ(m_runner.NextEventTime(), kT0 + 2 + 180 * kS);
  EXPECT_EQ(StateOf(third), JobState::kQueued);
}

TEST_F(QueueRunnerTest, AHeldPortStopsThePassWithoutCountingAnAttempt) {
  const std::string first = Queue(kBusyNumber);
  const std::string second = Queue(kGoodNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kPortHeld};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kLineHeld);
  EXPECT_EQ(DialledIds(), std::vector<std::string>{first}) << "the line is left alone";
  const std::optional<Job> held = m_store.Read(first);
  EXPECT_EQ(held->state, JobState::kQueued);
  EXPECT_EQ(CountedAttempts(*held), 0);
  EXPECT_EQ(m_runner.NextEventTime(), kT0 + 2 + kLineWaitMs);
  m_clock.now = kT0 + 2 + kLineWaitMs - 10 * kS;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kLineHeld);
  EXPECT_EQ(m_sender.calls.size(), 1u);
  m_clock.now = kT0 + 2 + kLineWaitMs;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{first, first, second}));
  EXPECT_EQ(StateOf(first), JobState::kSent);
}

TEST_F(QueueRunnerTest, AnInterruptedSendStopsTheRunnerAndIsPossiblySent) {
  const std::string first = Queue(kBusyNumber);
  const std::string second = Queue(kGoodNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kInterrupted};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kInterrupted);
  EXPECT_EQ(DialledIds(), std::vector<std::string>{first});
  EXPECT_EQ(StateOf(first), JobState::kPossiblySent);
  EXPECT_EQ(StateOf(second), JobState::kQueued);
  ASSERT_EQ(m_listener.ended.size(), 1u);
  EXPECT_EQ(m_listener.ended[0].state, JobState::kPossiblySent);
}

// Codes the modem never confirmed are no stop of the runner: the job is
// possibly sent, its listener hears of it, and the next job goes out.
TEST_F(QueueRunnerTest, AnUnconfirmedSendIsPossiblySentAndTheRunnerGoesOn) {
  const std::string first = Queue(kBusyNumber);
  const std::string second = Queue(kGoodNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kPossiblySent};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(StateOf(first), JobState::kPossiblySent);
  EXPECT_EQ(StateOf(second), JobState::kSent);
  ASSERT_EQ(m_listener.ended.size(), 2u);
  EXPECT_EQ(m_listener.ended[0].state, JobState::kPossiblySent);
}

TEST_F(QueueRunnerTest, AnExpiredJobFailsWithoutADial) {
  const std::string id = Queue(kGoodNumber);
  m_clock.now = kT0 + 61 * kMsPerMinute;
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_TRUE(m_sender.calls.empty());
  const std::optional<Job> job = m_store.Read(id);
  EXPECT_EQ(job->state, JobState::kFailed);
  EXPECT_TRUE(job->expired);
  EXPECT_EQ(job->ended, m_clock.now);
  ASSERT_EQ(m_listener.ended.size(), 1u);
}

TEST_F(QueueRunnerTest, AFullDiskDialsNothing) {
  const std::string id = Queue(kGoodNumber);
  ASSERT_TRUE(m_runner.Start(nullptr));
  {
    beepline::test::FileSizeLimit limit(64);
    EXPECT_EQ(m_runner.RunOnce(), RunResult::kStoreFailed);
  }
  EXPECT_NE(m_runner.LastProblem().find("File too large"), std::string::npos)
      << m_runner.LastProblem();
  EXPECT_TRUE(m_sender.calls.empty());
  EXPECT_EQ(StateOf(id), JobState::kQueued);
  // Once there is room again, it goes.
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(StateOf(id), JobState::kSent);
}

TEST_F(QueueRunnerTest, AJobCancelledDuringThePassIsNotDialled) {
  const std::string first = Queue(kBusyNumber);
  const std::string second = Queue(kGoodNumber);
  // The user cancels the second job from another process while the first
  // is being dialled.
  m_sender.duringSend = [&](const Job& job) {
    if (job.id != first) return;
    FolderJobStore other(m_store.Root());
    test::RecordingListener listener;
    EXPECT_EQ(CancelJob(other, second, m_clock.now, listener), StoreResult::kOk);
    // The first one is being dialled: it cannot be cancelled now.
    EXPECT_EQ(CancelJob(other, first, m_clock.now, listener), StoreResult::kWrongState);
    EXPECT_EQ(listener.ended.size(), 1u);
  };
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), std::vector<std::string>{first});
  EXPECT_EQ(StateOf(second), JobState::kCancelled);
  EXPECT_EQ(StateOf(first), JobState::kSent);
  EXPECT_TRUE(fs::exists(m_store.Root() / "done" / (second + ".job")));
}

// A change source that says what a test tells it to: the runner rereads
// those files, and all of them when changes were lost.
class ToldChanges final : public JobChangeSource {
 public:
  bool TakeChanged(std::vector<std::string>& ids) override {
    ids.insert(ids.end(), changed.begin(), changed.end());
    changed.clear();
    const bool whole = !lost;
    lost = false;
    return whole;
  }
  std::vector<std::string> changed;
  bool lost = false;
};

TEST_F(QueueRunnerTest, WithAChangeSourceOnlyTheJobsItNamesAreReadAgain) {
  ToldChanges changes;
  m_store.SetChangeSource(&changes);
  ASSERT_TRUE(m_runner.Start(nullptr));
  // The first pass reads every job; after it, only what changes is told.
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  const std::string first = Queue(kGoodNumber);
  // Nothing said of the new job: the picture read at the start holds.
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_TRUE(m_sender.calls.empty());
  changes.changed = {first};
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), std::vector<std::string>{first});

  // A job that another process cancels although its change was not told:
  // the file refuses the claim, and nothing is dialled.
  const std::string second = Queue(kBusyNumber);
  changes.changed = {second};
  FolderJobStore other(m_store.Root());
  test::RecordingListener otherListener;
  m_clock.now += 1;
  ASSERT_TRUE(m_runner.NextEventTime()) << "the second job is known";
  ASSERT_EQ(CancelJob(other, second, m_clock.now, otherListener), StoreResult::kOk);
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.calls.size(), 1u);
  EXPECT_EQ(m_runner.NextEventTime(), std::nullopt) << "the cancelled job is gone";

  // Changes lost: every job is read again.
  const std::string third = Queue(kBusyNumber);
  changes.lost = true;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), (std::vector<std::string>{first, third}));
  m_store.SetChangeSource(nullptr);
}

TEST_F(QueueRunnerTest, TheFoldersOwnEventsKeepTheRunnersPictureTrue) {
  ASSERT_TRUE(m_runner.Start(nullptr));
  QueueWatcher watcher(m_store.Root());
  ASSERT_TRUE(watcher.Ok());
  m_store.SetChangeSource(&watcher);
  const std::string later = Queue(kBusyNumber);
  FolderJobStore other(m_store.Root());
  StateChange notYet;
  notYet.state = JobState::kQueued;
  notYet.restart = true;
  notYet.reopenAt = m_clock.now + 60'000;
  ASSERT_EQ(other.SetState(later, {JobState::kQueued}, notYet), StoreResult::kOk);
  const std::string now = Queue(kGoodNumber);
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(DialledIds(), std::vector<std::string>{now});
  EXPECT_EQ(m_runner.NextEventTime(), m_clock.now - test::ScriptedSender::kDialMs + 59'999);
  test::RecordingListener otherListener;
  ASSERT_EQ(CancelJob(other, later, m_clock.now, otherListener), StoreResult::kOk);
  EXPECT_EQ(m_runner.NextEventTime(), std::nullopt);
  m_store.SetChangeSource(nullptr);
}

// The wall clock set back an hour: a retry waits its delay, not the delay
// and the hour, a number's calls keep their distance, and a job queued
// before the step is due at once. Not-before times stay wall time.
TEST_F(QueueRunnerTest, AWallClockSetBackHoldsNoJobAndNoNumberBack) {
  constexpr TimeMs kHour = 60 * kMsPerMinute;
  const std::string busy = Queue(kBusyNumber);
  m_sender.outcomes[kBusyNumber] = {SendOutcome::kBusy, SendOutcome::kSent};
  ASSERT_TRUE(m_runner.Start(nullptr));
  m_clock.mono = 0;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  ASSERT_EQ(StateOf(busy), JobState::kWaiting);

  // Set back an hour, the monotonic clock going on.
  const TimeMs monoAtStep = *m_clock.mono;
  const TimeMs wallAtStep = m_clock.now - kHour;
  m_clock.now = wallAtStep;
  const std::string queuedBefore = [&] {
    Job job = test::MakeJob(wallAtStep + kHour, kGoodNumber);  // created before the step
    EXPECT_EQ(m_store.Add(job), StoreResult::kOk);
    return job.id;
  }();
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(StateOf(queuedBefore), JobState::kSent) << "queued before the step, due at once";
  const TimeMs afterGood = m_clock.now;
  // The busy job's retry is its delay after the step at the latest.
  const std::optional<TimeMs> next = m_runner.NextEventTime();
  ASSERT_TRUE(next);
  EXPECT_LE(*next, wallAtStep + 180 * kMsPerSecond + (afterGood - wallAtStep));
  m_clock.now = wallAtStep + 181 * kMsPerSecond + (afterGood - wallAtStep);
  m_clock.mono = monoAtStep + 181 * kMsPerSecond + (afterGood - wallAtStep);
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(StateOf(busy), JobState::kSent);
}

TEST_F(QueueRunnerTest, ASecondRunnerIsRefused) {
  ASSERT_TRUE(m_runner.Start(nullptr));
  FolderJobStore store(m_store.Root());
  test::ScriptedSender sender(m_clock);
  QueueRunner second(store, m_clock, sender, m_listener);
  std::string reason;
  EXPECT_FALSE(second.Start(&reason));
  EXPECT_NE(reason.find("already has a runner"), std::string::npos) << reason;
}

// Where the runner is killed in its child process, what the job is when the
// next runner has started, and how often it is dialled in all.
struct KillRow {
  const char* name;
  bool inSend;       // killed by the sender during the dial, before the codes
  int journalWrite;  // or at stage of this write (1 the claim, 2 the dial's
                     // stage, 3 the codes' stage, 4 the outcome)
  WriteStage stage;
  JobState after;               // the job as the next runner finds it
  int dialsBefore, dialsAfter;  // dials by the killed runner, by the next one
};

// No page goes out without its codes: a runner killed before the codes'
// stage is on disk leaves its job to be dialled again (at once when it
// never dialled, after the retry delay when it did); only one killed once
// the codes may have gone out leaves it possibly sent.
// clang-format off
const KillRow kKillRows[] = {
    {"queued, before the claim is on disk",   false, 1, WriteStage::kTempSynced,
     JobState::kSent, 0, 1},
    {"claimed, before the dial",              false, 1, WriteStage::kFolderSynced,
     JobState::kSent, 0, 1},
    {"the dial's stage half written",         false, 2, WriteStage::kHalfWritten,
     JobState::kSent, 0, 1},
    {"during the dial, before the codes",     true,  0, WriteStage::kTempCreated,
     JobState::kWaiting, 1, 0},
    {"the codes' stage half written",         false, 3, WriteStage::kHalfWritten,
     JobState::kWaiting, 1, 0},
    {"the codes' stage on disk",              false, 3, WriteStage::kFolderSynced,
     JobState::kPossiblySent, 1, 0},
    {"after the hang-up, before the journal's last line", false, 4, WriteStage::kTempSynced,
     JobState::kPossiblySent, 1, 0},
    {"after the journal's last line, before the move", false, 4, WriteStage::kFolderSynced,
     JobState::kSent, 1, 0},
};
// clang-format on

TEST_F(QueueRunnerTest, ARunnerKilledAtAnyStepLosesNothingAndSendsNothingTwice) {
  for (const KillRow& row : kKillRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_store.Root());
    const std::string id = Queue(kGoodNumber);
    const fs::path dials = m_folder / "dials";
    fs::remove(dials);
    // Every dial adds a line to a file, so that the dials of the killed
    // runner are counted too.
    const auto countDial = [&dials](const Job&) {
      const int fd = ::open(dials.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      EXPECT_EQ(::write(fd, "x", 1), 1);
      ::close(fd);
    };
    const int signal = test::RunInChild([&] {
      FolderJobStore store(m_store.Root());
      test::ScriptedSender sender(m_clock);
      test::RecordingListener listener;
      int writes = 0;
      store.SetWriteStageHook([&](WriteStage stage) {
        if (stage == WriteStage::kTempCreated) ++writes;
        if (writes == row.journalWrite && stage == row.stage) ::raise(SIGKILL);
      });
      sender.duringSend = [&](const Job& job) {
        countDial(job);
        if (row.inSend) ::raise(SIGKILL);
      };
      QueueRunner runner(store, m_clock, sender, listener);
      if (runner.Start(nullptr)) runner.RunOnce();
    });
    ASSERT_EQ(signal, SIGKILL);
    EXPECT_EQ(beepline::test::ReadFile(dials).size(), static_cast<std::size_t>(row.dialsBefore));

    FolderJobStore store(m_store.Root());
    test::ScriptedSender sender(m_clock);
    sender.duringSend = countDial;
    test::RecordingListener listener;
    QueueRunner runner(store, m_clock, sender, listener);
    ASSERT_TRUE(runner.Start(nullptr)) << "the dead runner's lock is gone";
    EXPECT_EQ(runner.RunOnce(), RunResult::kIdle);
    // A job that waits for its retry is the only thing left to dial.
    EXPECT_EQ(runner.NextEventTime().has_value(), row.after == JobState::kWaiting);
    const std::optional<Job> job = store.Read(id);
    ASSERT_TRUE(job) << "the job is lost";
    EXPECT_EQ(job->state, row.after) << StateName(job->state);
    EXPECT_EQ(sender.calls.size(), static_cast<std::size_t>(row.dialsAfter));
    EXPECT_EQ(beepline::test::ReadFile(dials).size(),
              static_cast<std::size_t>(row.dialsBefore + row.dialsAfter));
    // A possibly sent job is told as such, once; it stays among the active
    // ones until the user decides. A sent one is in the done jobs.
    const bool possiblySent = row.after == JobState::kPossiblySent;
    EXPECT_EQ(listener.ended.size(), possiblySent || row.dialsAfter > 0 ? 1u : 0u);
    EXPECT_EQ(fs::exists(store.Root() / "done" / (id + ".job")), IsEnded(row.after));
    if (row.after == JobState::kWaiting) {
      // The killed call counts as one attempt, its outcome named.
      EXPECT_EQ(CountedAttempts(*job), 1);
      EXPECT_EQ(LastOutcome(*job), SendOutcome::kStopped);
    }
    EXPECT_TRUE(store.List(JobSet::kAll).unreadable.empty());
  }
}

TEST_F(QueueRunnerTest, APossiblySentJobIsSentAgainOnlyWhenAsked) {
  const std::string id = Queue(kGoodNumber);
  m_sender.outcomes[kGoodNumber] = {SendOutcome::kInterrupted};
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kInterrupted);
  ASSERT_EQ(StateOf(id), JobState::kPossiblySent);

  // Hours later it is still not sent again, nor expired.
  m_clock.now += 3 * 60 * kMsPerMinute;
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.calls.size(), 1u);
  EXPECT_EQ(StateOf(id), JobState::kPossiblySent);

  // A resend queues it with its attempts counted afresh and a new window.
  EXPECT_EQ(ResendJob(m_store, id, m_clock.now), StoreResult::kOk);
  const std::optional<Job> resent = m_store.Read(id);
  EXPECT_EQ(resent->state, JobState::kQueued);
  EXPECT_EQ(CountedAttempts(*resent), 0);
  EXPECT_EQ(ExpiryTime(*resent), m_clock.now + 60 * kMsPerMinute);
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(m_sender.calls.size(), 2u);
  EXPECT_EQ(StateOf(id), JobState::kSent);
  EXPECT_EQ(m_store.Read(id)->attempts.size(), 2u) << "the journal keeps the first attempt";

  // Only a possibly sent job can be resent.
  EXPECT_EQ(ResendJob(m_store, id, m_clock.now), StoreResult::kWrongState);
  EXPECT_EQ(ResendJob(m_store, Queue(kGoodNumber), m_clock.now), StoreResult::kWrongState);
  EXPECT_EQ(ResendJob(m_store, "nosuchjob", m_clock.now), StoreResult::kNotFound);
}

TEST_F(QueueRunnerTest, ACancelledJobEndsAndIsNeverDialled) {
  const std::string id = Queue(kGoodNumber);
  EXPECT_EQ(CancelJob(m_store, id, m_clock.now, m_listener), StoreResult::kOk);
  ASSERT_EQ(m_listener.ended.size(), 1u);
  EXPECT_EQ(m_listener.ended[0].state, JobState::kCancelled);
  EXPECT_EQ(m_listener.ended[0].ended, m_clock.now);
  ASSERT_TRUE(m_runner.Start(nullptr));
  EXPECT_EQ(m_runner.RunOnce(), RunResult::kIdle);
  EXPECT_TRUE(m_sender.calls.empty());
  EXPECT_EQ(CancelJob(m_store, id, m_clock.now, m_listener), StoreResult::kWrongState)
      << "an ended job cannot be cancelled";
}

}  // namespace
}  // namespace beepline::queue
