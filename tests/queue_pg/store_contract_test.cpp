// What every job store promises, checked on the folder store and on the
// database store alike through the store interface alone: the same jobs
// come back, the same changes are allowed and refused, the same runner and
// commands end the same jobs in the same states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/queue_test_support.h"
#include "queue/runner.h"
#include "queue_pg/store_test_support.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline::queue {
namespace test {

enum class StoreKind { kFolder, kDatabase };

inline std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kFolder ? "Folder" : "Database";
}

// One place of jobs of either kind, and as many stores on it as a case
// wants (several runners, a command beside a runner).
class StorePlace {
 public:
  explicit StorePlace(StoreKind kind) : m_kind(kind) {
    if (kind == StoreKind::kDatabase) m_conninfo = FreshStoreDatabase();
  }
  std::unique_ptr<JobStore> NewStore() const {
    if (m_kind == StoreKind::kFolder) return std::make_unique<FolderJobStore>(m_folder / "queue");
    return OpenStore(m_conninfo);
  }
  const std::string& ConnInfo() const { return m_conninfo; }

 private:
  StoreKind m_kind;
  beepline::test::TempFolder m_folder{"contract"};
  std::string m_conninfo;
};

}  // namespace test

namespace {

using test::kOwner;
using test::kT0;
using test::MakeJob;
using test::StoreKind;

class StoreContractTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    m_store = m_place.NewStore();
    ASSERT_TRUE(m_store);
  }

  // Adds a job and returns its id.
  std::string Added(Job job) {
    EXPECT_EQ(m_store->Add(job), StoreResult::kOk) << m_store->LastError();
    return job.id;
  }
  JobState StateOf(const std::string& id) {
    const std::optional<Job> job = m_store->Read(id);
    EXPECT_TRUE(job) << id;
    return job ? job->state : JobState::kQueued;
  }
  // A job in state, with an open attempt claimed by kOwner when dialling.
  std::string JobIn(JobState state) {
    const std::string id = Added(MakeJob(kT0));
    if (state == JobState::kQueued) return id;
    EXPECT_EQ(m_store->Claim(id, kOwner, kT0), StoreResult::kOk) << m_store->LastError();
    if (state == JobState::kDialling) return id;
    StateChange change{state};
    if (IsEnded(state)) change.ended = kT0 + 1;
    EXPECT_EQ(m_store->JournalAttemptEnd(id, kT0 + 1, SendOutcome::kBusy, change), StoreResult::kOk)
        << m_store->LastError();
    return id;
  }

  test::StorePlace m_place{GetParam()};
  std::unique_ptr<JobStore> m_store;
};

TEST_P(StoreContractTest, AJobComesBackAsItWasStored) {
  Job job = MakeJob(kT0, "0312345678");
  job.origin = "gateway";
  job.intakeKey = "alert-17";
  job.carrier = Carrier::kTeleMessage;
  job.numeric = 1;
  job.nttGroup = NttPagerGroup::kFace;
  job.teleMode = TeleDisplayMode::kExpanded;
  // CP932 bytes that are no UTF-8, a line break and a NUL among them.
  job.logName = beepline::test::Sj("ﾔﾏﾀﾞ");
  job.message = std::string("\x83\x65\x83\x58\x83\x67\n\x00\xff", 9);
  job.onDone = "logger 'done'";
  job.notBefore = kT0 + 5000;
  job.expireMinutes = 7;
  job.maxAttempts = 9;
  job.retryDelaySeconds = 11;
  ASSERT_EQ(m_store->Add(job), StoreResult::kOk) << m_store->LastError();
  ASSERT_TRUE(IsValidJobId(job.id));

  EXPECT_EQ(m_store->Read(job.id), job);
  const JobList active = m_store->List(JobSet::kActive);
  ASSERT_EQ(active.jobs.size(), 1u);
  EXPECT_EQ(active.jobs[0], job);
  EXPECT_TRUE(m_store->List(JobSet::kDone).jobs.empty());
  EXPECT_FALSE(m_store->Read("no-such-job"));
  EXPECT_FALSE(m_store->Read("../../etc/passwd"));
}

TEST_P(StoreContractTest, AnIntakeKeyMakesOneJob) {
  Job first = MakeJob(kT0);
  first.intakeKey = "k1";
  ASSERT_EQ(m_store->Add(first), StoreResult::kOk);
  Job again = MakeJob(kT0 + 1);
  again.intakeKey = "k1";
  EXPECT_EQ(m_store->Add(again), StoreResult::kDuplicate);
  EXPECT_EQ(again.id, first.id);

  // A batch: a key of the store, a key twice within it, and a new one.
  std::vector<Job> batch{MakeJob(kT0), MakeJob(kT0), MakeJob(kT0), MakeJob(kT0)};
  batch[0].intakeKey = "k1";
  batch[1].intakeKey = "k2";
  batch[2].intakeKey = "k2";
  std::vector<bool> duplicate;
  ASSERT_EQ(m_store->AddAll(batch, duplicate), StoreResult::kOk) << m_store->LastError();
  EXPECT_EQ(duplicate, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(batch[0].id, first.id);
  EXPECT_EQ(batch[2].id, batch[1].id);
  EXPECT_NE(batch[3].id, batch[1].id);
  EXPECT_EQ(m_store->List(JobSet::kAll).jobs.size(), 3u);

  // Ended and done, the key still makes no second job.
  ASSERT_EQ(m_store->SetState(first.id, {JobState::kQueued}, {JobState::kCancelled, {}, kT0}),
            StoreResult::kOk);
  ASSERT_EQ(m_store->MoveToDone(first.id), StoreResult::kOk);
  Job late = MakeJob(kT0 + 2);
  late.intakeKey = "k1";
  EXPECT_EQ(m_store->Add(late), StoreResult::kDuplicate);
  EXPECT_EQ(late.id, first.id);
}

TEST_P(StoreContractTest, OnlyAQueuedOrWaitingJobCanBeClaimed) {
  struct Case {
    JobState state;
    StoreResult claim;
  };
  const Case cases[] = {
      {JobState::kQueued, StoreResult::kOk},
      {JobState::kWaiting, StoreResult::kOk},
      {JobState::kDialling, StoreResult::kWrongState},
      {JobState::kPossiblySent, StoreResult::kWrongState},
      {JobState::kSent, StoreResult::kWrongState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StateName(c.state)));
    const std::string id = JobIn(c.state);
    const Claimant other{"host-b", "COM2", 7};
    EXPECT_EQ(m_store->Claim(id, other, kT0 + 10), c.claim) << m_store->LastError();
    const std::optional<Job> job = m_store->Read(id);
    ASSERT_TRUE(job);
    if (c.claim == StoreResult::kOk) {
      EXPECT_EQ(job->state, JobState::kDialling);
      EXPECT_EQ(job->claimant, other);
      ASSERT_FALSE(job->attempts.empty());
      EXPECT_EQ(job->attempts.back(),
                (Attempt{kT0 + 10, std::nullopt, std::nullopt, AttemptStage::kClaimed}));
      EXPECT_FALSE(job->nextTry);
    } else {
      EXPECT_EQ(job->state, c.state);
    }
  }
  EXPECT_EQ(m_store->Claim("no-such-job", kOwner, kT0), StoreResult::kNotFound);
  // Done: still there, but past claiming.
  const std::string done = JobIn(JobState::kSent);
  ASSERT_EQ(m_store->MoveToDone(done), StoreResult::kOk);
  EXPECT_EQ(m_store->Claim(done, kOwner, kT0), StoreResult::kWrongState);
}

TEST_P(StoreContractTest, StagesGoForwardForTheirOwnerOnly) {
  const std::string id = JobIn(JobState::kDialling);
  const Claimant stranger{"host-b", "COM1", 4242};
  const Claimant nextLife{kOwner.host, kOwner.port, kOwner.incarnation + 1};
  struct Step {
    Claimant who;
    AttemptStage stage;
    StoreResult result;
  };
  const Step steps[] = {
      {stranger, AttemptStage::kDialling, StoreResult::kWrongState},
      {nextLife, AttemptStage::kDialling, StoreResult::kWrongState},
      {kOwner, AttemptStage::kClaimed, StoreResult::kWrongState},
      {kOwner, AttemptStage::kDialling, StoreResult::kOk},
      {kOwner, AttemptStage::kDialling, StoreResult::kWrongState},
      {stranger, AttemptStage::kCodes, StoreResult::kWrongState},
      {kOwner, AttemptStage::kCodes, StoreResult::kOk},
      {kOwner, AttemptStage::kDialling, StoreResult::kWrongState},
  };
  AttemptStage reached = AttemptStage::kClaimed;
  for (const Step& step : steps) {
    SCOPED_TRACE(FormatClaimant(step.who) + " " + std::string(StageName(step.stage)));
    EXPECT_EQ(m_store->JournalStage(id, step.who, step.stage), step.result);
    if (step.result == StoreResult::kOk) reached = step.stage;
    EXPECT_EQ(m_store->Read(id)->attempts.back().stage, reached);
  }
  EXPECT_EQ(m_store->JournalStage("no-such-job", kOwner, AttemptStage::kCodes),
            StoreResult::kNotFound);
  // A job that is not dialling has no stage to reach.
  const std::string queued = JobIn(JobState::kQueued);
  EXPECT_EQ(m_store->JournalStage(queued, kOwner, AttemptStage::kDialling),
            StoreResult::kWrongState);
}

TEST_P(StoreContractTest, AnAttemptEndsOnceWithTheJobsNextState) {
  const std::string id = JobIn(JobState::kDialling);
  ASSERT_EQ(m_store->JournalStage(id, kOwner, AttemptStage::kDialling), StoreResult::kOk);
  const StateChange waiting{JobState::kWaiting, kT0 + 180'000};
  ASSERT_EQ(m_store->JournalAttemptEnd(id, kT0 + 30'000, SendOutcome::kBusy, waiting),
            StoreResult::kOk);
  const std::optional<Job> job = m_store->Read(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, JobState::kWaiting);
  EXPECT_EQ(job->nextTry, kT0 + 180'000);
  EXPECT_EQ(
      job->attempts,
      (std::vector<Attempt>{{kT0, kT0 + 30'000, SendOutcome::kBusy, AttemptStage::kDialling}}));
  // No open attempt: nothing to end.
  EXPECT_EQ(m_store->JournalAttemptEnd(id, kT0 + 40'000, SendOutcome::kSent, {JobState::kSent}),
            StoreResult::kWrongState);
  EXPECT_EQ(m_store->Read(id), job);

  // The second attempt is counted as the second.
  ASSERT_EQ(m_store->Claim(id, kOwner, kT0 + 200'000), StoreResult::kOk);
  ASSERT_EQ(m_store->JournalAttemptEnd(id, kT0 + 230'000, SendOutcome::kSent,
                                       {JobState::kSent, {}, kT0 + 230'000}),
            StoreResult::kOk);
  const std::optional<Job> sent = m_store->Read(id);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->state, JobState::kSent);
  EXPECT_EQ(sent->ended, kT0 + 230'000);
  ASSERT_EQ(sent->attempts.size(), 2u);
  EXPECT_EQ(sent->attempts[1].outcome, SendOutcome::kSent);
  EXPECT_EQ(CountedAttempts(*sent), 2);
}

TEST_P(StoreContractTest, AStateChangesOnlyFromTheStatesNamed) {
  const std::string id = JobIn(JobState::kPossiblySent);
  EXPECT_EQ(m_store->SetState(id, {JobState::kQueued, JobState::kWaiting}, {JobState::kCancelled}),
            StoreResult::kWrongState);
  EXPECT_EQ(StateOf(id), JobState::kPossiblySent);
  // A resend: the attempts so far stop counting, the window opens again.
  StateChange resend{JobState::kQueued};
  resend.restart = true;
  resend.reopenAt = kT0 + 99'000;
  ASSERT_EQ(m_store->SetState(id, {JobState::kPossiblySent}, resend), StoreResult::kOk);
  const std::optional<Job> job = m_store->Read(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, JobState::kQueued);
  EXPECT_EQ(job->countFrom, 1u);
  EXPECT_EQ(job->notBefore, kT0 + 99'000);
  EXPECT_EQ(CountedAttempts(*job), 0);
  EXPECT_EQ(m_store->SetState("no-such-job", {JobState::kQueued}, {JobState::kCancelled}),
            StoreResult::kNotFound);
}

TEST_P(StoreContractTest, EndedJobsMoveToTheDoneJobsAndGoWhenOld) {
  const std::string waiting = JobIn(JobState::kWaiting);
  EXPECT_EQ(m_store->MoveToDone(waiting), StoreResult::kWrongState);
  const std::string old = JobIn(JobState::kFailed);
  const std::string recent = Added(MakeJob(kT0));
  ASSERT_EQ(m_store->SetState(recent, {JobState::kQueued}, {JobState::kCancelled, {}, kT0 + 500}),
            StoreResult::kOk);
  for (const std::string& id : {old, recent}) {
    ASSERT_EQ(m_store->MoveToDone(id), StoreResult::kOk) << m_store->LastError();
    EXPECT_EQ(m_store->MoveToDone(id), StoreResult::kNotFound);
  }
  EXPECT_EQ(m_store->List(JobSet::kActive).jobs.size(), 1u);
  EXPECT_EQ(m_store->List(JobSet::kDone).jobs.size(), 2u);
  EXPECT_EQ(m_store->List(JobSet::kAll).jobs.size(), 3u);
  // A done job is read as it ended.
  EXPECT_EQ(StateOf(old), JobState::kFailed);
  EXPECT_EQ(m_store->SetState(old, {JobState::kFailed}, {JobState::kQueued}),
            StoreResult::kWrongState);

  EXPECT_EQ(m_store->RemoveOldDone(kT0 + 2), 1);
  EXPECT_FALSE(m_store->Read(old));
  EXPECT_TRUE(m_store->Read(recent));
  EXPECT_EQ(m_store->RemoveOldDone(kT0 + 2), 0);
}

TEST_P(StoreContractTest, ListsAreOldestFirst) {
  std::vector<std::string> ids;
  for (const TimeMs created : {kT0 + 3, kT0 + 1, kT0 + 2}) ids.push_back(Added(MakeJob(created)));
  const JobList list = m_store->List(JobSet::kAll);
  ASSERT_FALSE(list.failed);
  ASSERT_EQ(list.jobs.size(), 3u);
  EXPECT_EQ(list.jobs[0].id, ids[1]);
  EXPECT_EQ(list.jobs[1].id, ids[2]);
  EXPECT_EQ(list.jobs[2].id, ids[0]);
  EXPECT_TRUE(list.unreadable.empty());
}

TEST_P(StoreContractTest, OneRunnerLockAtATime) {
  const std::unique_ptr<JobStore> other = m_place.NewStore();
  ASSERT_TRUE(other);
  std::string reason;
  std::unique_ptr<RunnerLock> lock = m_store->TakeRunnerLock(&reason);
  ASSERT_TRUE(lock) << reason;
  EXPECT_FALSE(other->TakeRunnerLock(&reason));
  EXPECT_NE(reason.find("already has a runner"), std::string::npos) << reason;
  EXPECT_NE(reason.find(std::to_string(::getpid())), std::string::npos) << reason;
  lock.reset();
  EXPECT_TRUE(other->TakeRunnerLock(&reason)) << reason;
}

// The runner on either store: the same dials, the same ends.
TEST_P(StoreContractTest, TheRunnerEndsTheSameJobsTheSameWay) {
  test::VirtualClock clock;
  test::ScriptedSender sender(clock);
  test::RecordingListener listener;
  const std::string busyOnce = Added(MakeJob(kT0, "0311111111"));
  const std::string refused = Added(MakeJob(kT0 + 1, "0322222222"));
  const std::string cancelled = Added(MakeJob(kT0 + 2, "0333333333"));
  sender.outcomes["0311111111"] = {SendOutcome::kBusy};
  sender.outcomes["0322222222"] = {SendOutcome::kRefused};
  ASSERT_EQ(CancelJob(*m_store, cancelled, kT0, listener), StoreResult::kOk);

  QueueRunner runner(*m_store, clock, sender, listener, kOwner);
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
  for (int pass = 0; pass < 5 && StateOf(busyOnce) == JobState::kWaiting; ++pass) {
    clock.now = runner.NextEventTime().value_or(clock.now);
    EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
  }
  EXPECT_EQ(StateOf(busyOnce), JobState::kSent);
  EXPECT_EQ(StateOf(refused), JobState::kFailed);
  EXPECT_EQ(StateOf(cancelled), JobState::kCancelled);
  ASSERT_EQ(sender.calls.size(), 3u);
  for (const test::ScriptedSender::Call& call : sender.calls) {
    EXPECT_EQ(call.stateOnDisk, JobState::kDialling);
  }
  EXPECT_TRUE(m_store->List(JobSet::kActive).jobs.empty());
  EXPECT_EQ(m_store->List(JobSet::kDone).jobs.size(), 3u);
  EXPECT_EQ(listener.ended.size(), 3u);
  EXPECT_EQ(m_store->Read(busyOnce)->attempts.size(), 2u);
}

// A runner that starts finds what an earlier one left in a call, on
// either store: codes begun are possibly sent, a dial alone waits for its
// retry, a claim alone is due again.
TEST_P(StoreContractTest, AStartingRunnerPicksUpWhatTheLastOneLeft) {
  struct Case {
    AttemptStage reached;
    JobState after;
  };
  const Case cases[] = {{AttemptStage::kCodes, JobState::kPossiblySent},
                        {AttemptStage::kDialling, JobState::kWaiting},
                        {AttemptStage::kClaimed, JobState::kQueued}};
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    const std::string id = JobIn(JobState::kDialling);
    if (c.reached >= AttemptStage::kDialling) {
      ASSERT_EQ(m_store->JournalStage(id, kOwner, AttemptStage::kDialling), StoreResult::kOk);
    }
    if (c.reached == AttemptStage::kCodes) {
      ASSERT_EQ(m_store->JournalStage(id, kOwner, AttemptStage::kCodes), StoreResult::kOk);
    }
    ids.push_back(id);
  }
  test::VirtualClock clock;
  clock.now = kT0 + 1000;
  test::ScriptedSender sender(clock);
  test::RecordingListener listener;
  const Claimant later{kOwner.host, kOwner.port, kOwner.incarnation + 1};
  QueueRunner runner(*m_store, clock, sender, listener, later);
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(std::string(StageName(cases[i].reached)));
    const std::optional<Job> job = m_store->Read(ids[i]);
    ASSERT_TRUE(job);
    if (cases[i].after == JobState::kQueued) {
      // Due again at once, nothing counted: it may already have been sent.
      EXPECT_EQ(CountedAttempts(*job), 0);
    } else {
      EXPECT_EQ(job->state, cases[i].after);
    }
  }
  // The possibly sent one is never dialled by itself.
  EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
  for (const test::ScriptedSender::Call& call : sender.calls) EXPECT_NE(call.id, ids[0]);
  EXPECT_EQ(StateOf(ids[0]), JobState::kPossiblySent);
  ASSERT_EQ(ResendJob(*m_store, ids[0], clock.now), StoreResult::kOk);
  EXPECT_EQ(StateOf(ids[0]), JobState::kQueued);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreContractTest,
                         ::testing::Values(StoreKind::kFolder, StoreKind::kDatabase),
                         test::KindName);

}  // namespace
}  // namespace beepline::queue
