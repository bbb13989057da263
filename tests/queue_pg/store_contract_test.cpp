// What every job store promises, checked on the folder store and on the
// database store alike through the store interface alone: the same jobs
// come back, the same claims, stages and ends are allowed and refused, and
// the same runner and commands end the same jobs in the same states. The
// database keeps its own clock, so the cases run on the wall clock and
// compare states, not times the store stamps.
#include <gtest/gtest.h>

#include <deque>
#include <map>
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

using test::kT0;
using test::StoreKind;
using test::WallNow;

// A page to number, created now.
Job Page(const std::string& number, TimeMs created = WallNow()) {
  return test::MakePage(created, number);
}

Fence FenceOf(const Job& job) {
  return Fence{job.id, *job.claimant, static_cast<int>(job.attempts.size())};
}

// Answers each send at once with the next outcome scripted for the job's
// number (sent when none is left), recording its stages as a modem's call
// goes through them.
class InstantSender final : public PageSender {
 public:
  SendOutcome Send(const Job& job, StageRecorder& stages) override {
    calls.push_back(job.id);
    SendOutcome outcome = SendOutcome::kSent;
    auto& script = outcomes[job.number];
    if (!script.empty()) {
      outcome = script.front();
      script.pop_front();
    }
    if (outcome == SendOutcome::kRefused) return outcome;
    if (!stages.Record(AttemptStage::kDialling)) return SendOutcome::kNotDialled;
    if (outcome != SendOutcome::kSent) return outcome;
    if (!stages.Record(AttemptStage::kCodes)) return SendOutcome::kStopped;
    return outcome;
  }
  std::map<std::string, std::deque<SendOutcome>> outcomes;
  std::vector<std::string> calls;
};

class StoreContractTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    m_store = m_place.NewStore();
    ASSERT_TRUE(m_store);
  }

  std::string Added(Job job) {
    EXPECT_EQ(m_store->Add(job), StoreResult::kOk) << m_store->LastError();
    return job.id;
  }
  JobState StateOf(const std::string& id) {
    const std::optional<Job> job = m_store->Read(id);
    EXPECT_TRUE(job) << id;
    return job ? job->state : JobState::kQueued;
  }
  // Registers a runner for host and port on the store.
  std::unique_ptr<RunnerLock> Register(Claimant& owner, TimeMs leaseMs = 60'000) {
    std::string reason;
    std::unique_ptr<RunnerLock> lock = m_store->Register(owner, leaseMs, &reason);
    EXPECT_TRUE(lock) << reason;
    return lock;
  }
  // The next job for owner, claimed.
  std::optional<Job> Claim(const Claimant& owner) {
    const Claimed claimed =
        m_store->ClaimNext(owner, ClaimFilter{owner.host, owner.port}, CallRule{}, WallNow());
    EXPECT_EQ(claimed.result, StoreResult::kOk) << m_store->LastError();
    return claimed.job;
  }

  test::StorePlace m_place{GetParam()};
  std::unique_ptr<JobStore> m_store;
  Claimant m_owner{"host-a", "COM1", 0};
};

TEST_P(StoreContractTest, AJobComesBackAsItWasStored) {
  Job job = Page("0312345678", kT0);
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
  job.via = "host-b:COM2";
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
  Job first = Page("0312345678");
  first.intakeKey = "k1";
  ASSERT_EQ(m_store->Add(first), StoreResult::kOk);
  Job again = Page("0312345678");
  again.intakeKey = "k1";
  EXPECT_EQ(m_store->Add(again), StoreResult::kDuplicate);
  EXPECT_EQ(again.id, first.id);

  // A batch: a key of the store, a key twice within it, and a new one.
  std::vector<Job> batch{Page("031"), Page("032"), Page("033"), Page("034")};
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
  ASSERT_EQ(m_store->SetState(first.id, {JobState::kQueued}, {JobState::kCancelled, {}, WallNow()}),
            StoreResult::kOk);
  ASSERT_EQ(m_store->MoveToDone(first.id), StoreResult::kOk);
  Job late = Page("0312345678");
  late.intakeKey = "k1";
  EXPECT_EQ(m_store->Add(late), StoreResult::kDuplicate);
  EXPECT_EQ(late.id, first.id);
}

TEST_P(StoreContractTest, AClaimTakesTheOldestJobThatIsDueAndMayBeTaken) {
  const std::unique_ptr<RunnerLock> lock = Register(m_owner);
  ASSERT_TRUE(lock);
  const TimeMs now = WallNow();
  Job otherPort = Page("0300000001", now - 4000);
  otherPort.via = "COM2";
  Job later = Page("0300000002", now - 3000);
  later.notBefore = now + 3'600'000;
  Job due = Page("0300000003", now - 2000);
  Job pinned = Page("0300000004", now - 1000);
  pinned.via = "host-a:COM1";
  Job otherHost = Page("0300000005", now - 500);
  otherHost.via = "host-b:COM1";
  for (Job* job : {&otherPort, &later, &due, &pinned, &otherHost}) {
    ASSERT_EQ(m_store->Add(*job), StoreResult::kOk) << m_store->LastError();
  }
  for (const Job* expected : {&due, &pinned}) {
    const std::optional<Job> claimed = Claim(m_owner);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->id, expected->id);
    EXPECT_EQ(claimed->state, JobState::kDialling);
    EXPECT_EQ(claimed->claimant, m_owner);
    ASSERT_EQ(claimed->attempts.size(), 1u);
    EXPECT_EQ(claimed->attempts[0].stage, AttemptStage::kClaimed);
    EXPECT_FALSE(claimed->attempts[0].outcome);
    EXPECT_EQ(m_store->Read(expected->id), claimed);
  }
  EXPECT_FALSE(Claim(m_owner));
  // Something waits: the later job, within the hour.
  const std::optional<TimeMs> next =
      m_store->NextEventTime(ClaimFilter{m_owner.host, m_owner.port}, CallRule{}, WallNow());
  ASSERT_TRUE(next);
  EXPECT_GT(*next, WallNow() - 1000);
  EXPECT_LE(*next, now + 3'600'000);
}

TEST_P(StoreContractTest, StagesGoForwardUnderTheirFenceOnly) {
  const std::unique_ptr<RunnerLock> lock = Register(m_owner);
  Added(Page("0312345678"));
  const std::optional<Job> claimed = Claim(m_owner);
  ASSERT_TRUE(claimed);
  const Fence fence = FenceOf(*claimed);
  Fence stranger = fence;
  stranger.owner.host = "host-b";
  Fence nextLife = fence;
  nextLife.owner.incarnation += 1;
  Fence otherAttempt = fence;
  otherAttempt.attempt = 2;
  Fence noJob = fence;
  noJob.id = "no-such-job";
  struct Step {
    const Fence* fence;
    AttemptStage stage;
    StoreResult result;
  };
  const Step steps[] = {
      {&stranger, AttemptStage::kDialling, StoreResult::kLost},
      {&nextLife, AttemptStage::kDialling, StoreResult::kLost},
      {&otherAttempt, AttemptStage::kDialling, StoreResult::kLost},
      {&fence, AttemptStage::kClaimed, StoreResult::kWrongState},
      {&fence, AttemptStage::kDialling, StoreResult::kOk},
      {&fence, AttemptStage::kDialling, StoreResult::kWrongState},
      {&stranger, AttemptStage::kCodes, StoreResult::kLost},
      {&fence, AttemptStage::kCodes, StoreResult::kOk},
      {&fence, AttemptStage::kDialling, StoreResult::kWrongState},
  };
  AttemptStage reached = AttemptStage::kClaimed;
  for (const Step& step : steps) {
    SCOPED_TRACE(FormatClaimant(step.fence->owner) + " attempt " +
                 std::to_string(step.fence->attempt) + " " + std::string(StageName(step.stage)));
    EXPECT_EQ(m_store->JournalStage(*step.fence, step.stage, WallNow()), step.result);
    if (step.result == StoreResult::kOk) reached = step.stage;
    EXPECT_EQ(m_store->Read(fence.id)->attempts.back().stage, reached);
  }
  const StoreResult gone = m_store->JournalStage(noJob, AttemptStage::kCodes, WallNow());
  EXPECT_TRUE(gone == StoreResult::kLost || gone == StoreResult::kNotFound);
}

TEST_P(StoreContractTest, AnAttemptEndsOnceWithTheJobsNextState) {
  const std::unique_ptr<RunnerLock> lock = Register(m_owner);
  const std::string id = Added(Page("0312345678"));
  const std::optional<Job> claimed = Claim(m_owner);
  ASSERT_TRUE(claimed);
  const Fence fence = FenceOf(*claimed);
  ASSERT_EQ(m_store->JournalStage(fence, AttemptStage::kDialling, WallNow()), StoreResult::kOk);
  const TimeMs end = WallNow();
  ASSERT_EQ(m_store->JournalAttemptEnd(fence, end, SendOutcome::kBusy,
                                       {JobState::kWaiting, end + 180'000}),
            StoreResult::kOk);
  const std::optional<Job> job = m_store->Read(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, JobState::kWaiting);
  ASSERT_TRUE(job->nextTry);
  EXPECT_GT(*job->nextTry, end + 170'000);
  ASSERT_EQ(job->attempts.size(), 1u);
  EXPECT_EQ(job->attempts[0].outcome, SendOutcome::kBusy);
  EXPECT_EQ(job->attempts[0].stage, AttemptStage::kDialling);
  EXPECT_TRUE(job->attempts[0].end);
  // The attempt is over: its fence holds no more.
  EXPECT_EQ(m_store->JournalAttemptEnd(fence, end, SendOutcome::kSent, {JobState::kSent, {}, end}),
            StoreResult::kLost);
  EXPECT_EQ(m_store->Read(id), job);
  // Not due before its retry.
  EXPECT_FALSE(Claim(m_owner));
}

TEST_P(StoreContractTest, AStateChangesOnlyFromTheStatesNamed) {
  const std::string id = Added(Page("0312345678"));
  EXPECT_EQ(
      m_store->SetState(id, {JobState::kWaiting, JobState::kPossiblySent}, {JobState::kCancelled}),
      StoreResult::kWrongState);
  EXPECT_EQ(StateOf(id), JobState::kQueued);
  ASSERT_EQ(m_store->SetState(id, {JobState::kQueued}, {JobState::kPossiblySent}),
            StoreResult::kOk);
  // A resend: the attempts so far stop counting, the window opens again.
  StateChange resend{JobState::kQueued};
  resend.restart = true;
  resend.reopenAt = kT0 + 99'000;
  ASSERT_EQ(m_store->SetState(id, {JobState::kPossiblySent}, resend), StoreResult::kOk);
  const std::optional<Job> job = m_store->Read(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, JobState::kQueued);
  EXPECT_EQ(job->countFrom, 0u);
  EXPECT_EQ(job->notBefore, kT0 + 99'000);
  EXPECT_EQ(m_store->SetState("no-such-job", {JobState::kQueued}, {JobState::kCancelled}),
            StoreResult::kNotFound);
}

TEST_P(StoreContractTest, EndedJobsMoveToTheDoneJobsAndGoWhenOld) {
  const std::string queued = Added(Page("0311111111"));
  EXPECT_EQ(m_store->MoveToDone(queued), StoreResult::kWrongState);
  const std::string old = Added(Page("0322222222"));
  const std::string recent = Added(Page("0333333333"));
  ASSERT_EQ(m_store->SetState(old, {JobState::kQueued}, {JobState::kFailed, {}, kT0 + 1}),
            StoreResult::kOk);
  ASSERT_EQ(m_store->SetState(recent, {JobState::kQueued}, {JobState::kCancelled, {}, kT0 + 500}),
            StoreResult::kOk);
  for (const std::string& id : {old, recent}) {
    ASSERT_EQ(m_store->MoveToDone(id), StoreResult::kOk) << m_store->LastError();
    EXPECT_EQ(m_store->MoveToDone(id), StoreResult::kNotFound);
  }
  EXPECT_EQ(m_store->List(JobSet::kActive).jobs.size(), 1u);
  EXPECT_EQ(m_store->List(JobSet::kDone).jobs.size(), 2u);
  EXPECT_EQ(m_store->List(JobSet::kAll).jobs.size(), 3u);
  EXPECT_EQ(StateOf(old), JobState::kFailed);
  EXPECT_EQ(m_store->SetState(old, {JobState::kFailed}, {JobState::kQueued}),
            StoreResult::kWrongState);

  EXPECT_EQ(m_store->RemoveOldDone(kT0 + 2), 1);
  EXPECT_FALSE(m_store->Read(old));
  EXPECT_TRUE(m_store->Read(recent));
  EXPECT_EQ(m_store->RemoveOldDone(kT0 + 2), 0);
}

TEST_P(StoreContractTest, ListsAreOldestFirst) {
  const TimeMs now = WallNow();
  std::vector<std::string> ids;
  for (const TimeMs created : {now + 3, now + 1, now + 2}) {
    ids.push_back(Added(Page("0312345678", created)));
  }
  const JobList list = m_store->List(JobSet::kAll);
  ASSERT_FALSE(list.failed);
  ASSERT_EQ(list.jobs.size(), 3u);
  EXPECT_EQ(list.jobs[0].id, ids[1]);
  EXPECT_EQ(list.jobs[1].id, ids[2]);
  EXPECT_EQ(list.jobs[2].id, ids[0]);
  EXPECT_TRUE(list.unreadable.empty());
}

TEST_P(StoreContractTest, OneRunnerAtATimeServesAPort) {
  const std::unique_ptr<JobStore> other = m_place.NewStore();
  ASSERT_TRUE(other);
  std::unique_ptr<RunnerLock> lock = Register(m_owner);
  ASSERT_TRUE(lock);
  Claimant second{"host-a", "COM1", 0};
  std::string reason;
  EXPECT_FALSE(other->Register(second, 60'000, &reason));
  EXPECT_NE(reason.find("COM1"), std::string::npos) << reason;
  EXPECT_NE(reason.find("already has a runner"), std::string::npos) << reason;
  EXPECT_NE(reason.find(std::to_string(::getpid())), std::string::npos) << reason;
  Claimant elsewhere{"host-a", "COM2", 0};
  EXPECT_TRUE(other->Register(elsewhere, 60'000, &reason)) << reason;
  Claimant noPort{"host-a", "COM9", 0};
  EXPECT_FALSE(other->Register(noPort, 60'000, &reason));
  lock.reset();
  EXPECT_TRUE(other->Register(second, 60'000, &reason)) << reason;
}

// The runner on either store: the same dials, the same ends.
TEST_P(StoreContractTest, TheRunnerEndsTheSameJobsTheSameWay) {
  SystemClock clock;
  InstantSender sender;
  test::RecordingListener listener;
  const TimeMs now = WallNow();
  Job busy = Page("0311111111", now - 3000);
  busy.retryDelaySeconds = 0;
  const std::string busyOnce = Added(busy);
  const std::string refused = Added(Page("0322222222", now - 2000));
  const std::string cancelled = Added(Page("0333333333", now - 1000));
  sender.outcomes["0311111111"] = {SendOutcome::kBusy};
  sender.outcomes["0322222222"] = {SendOutcome::kRefused};
  ASSERT_EQ(CancelJob(*m_store, cancelled, WallNow(), listener), StoreResult::kOk);

  QueueRunner runner(*m_store, clock, sender, listener, m_owner);
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  const TimeMs giveUp = WallNow() + 30'000;
  while ((StateOf(busyOnce) != JobState::kSent || StateOf(refused) != JobState::kFailed) &&
         WallNow() < giveUp) {
    EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
    ::usleep(20'000);
  }
  EXPECT_EQ(StateOf(busyOnce), JobState::kSent);
  EXPECT_EQ(StateOf(refused), JobState::kFailed);
  EXPECT_EQ(StateOf(cancelled), JobState::kCancelled);
  // The busy job is due again at once, and older.
  EXPECT_EQ(sender.calls, (std::vector<std::string>{busyOnce, busyOnce, refused}));
  EXPECT_TRUE(m_store->List(JobSet::kActive).jobs.empty());
  EXPECT_EQ(m_store->List(JobSet::kDone).jobs.size(), 3u);
  EXPECT_EQ(listener.ended.size(), 3u);
  EXPECT_EQ(m_store->Read(busyOnce)->attempts.size(), 2u);
}

// A runner that is gone leaves its calls; the next runner ends each as far
// as its stages say: codes begun are possibly sent, a dial alone waits for
// its retry, a claim alone is due again and sent.
TEST_P(StoreContractTest, ARunnersCallsAreEndedAsFarAsTheyGotWhenItIsGone) {
  struct Case {
    AttemptStage reached;
    JobState after;
  };
  const Case cases[] = {{AttemptStage::kCodes, JobState::kPossiblySent},
                        {AttemptStage::kDialling, JobState::kWaiting},
                        {AttemptStage::kClaimed, JobState::kSent}};
  std::vector<std::string> ids;
  {
    // An earlier life of the same port's runner.
    Claimant gone{"host-a", "COM1", 7001};
    const std::unique_ptr<RunnerLock> lock = Register(gone);
    for (const Case& c : cases) {
      Job job = Page("03" + std::to_string(40 + ids.size()));
      job.retryDelaySeconds = 600;
      Added(job);
      const std::optional<Job> claimed = Claim(gone);
      ASSERT_TRUE(claimed);
      const Fence fence = FenceOf(*claimed);
      if (c.reached >= AttemptStage::kDialling) {
        ASSERT_EQ(m_store->JournalStage(fence, AttemptStage::kDialling, WallNow()),
                  StoreResult::kOk);
      }
      if (c.reached == AttemptStage::kCodes) {
        ASSERT_EQ(m_store->JournalStage(fence, AttemptStage::kCodes, WallNow()), StoreResult::kOk);
      }
      ids.push_back(claimed->id);
    }
  }
  SystemClock clock;
  InstantSender sender;
  test::RecordingListener listener;
  QueueRunner runner(*m_store, clock, sender, listener, Claimant{"host-a", "COM1", 7002});
  std::string reason;
  ASSERT_TRUE(runner.Start(&reason)) << reason;
  EXPECT_EQ(runner.RunOnce(), RunResult::kIdle) << runner.LastProblem();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(std::string(StageName(cases[i].reached)));
    EXPECT_EQ(StateOf(ids[i]), cases[i].after);
  }
  // Only the one never dialled was dialled again.
  EXPECT_EQ(sender.calls, (std::vector<std::string>{ids[2]}));
  ASSERT_EQ(ResendJob(*m_store, ids[0], WallNow()), StoreResult::kOk);
  EXPECT_EQ(StateOf(ids[0]), JobState::kQueued);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreContractTest,
                         ::testing::Values(StoreKind::kFolder, StoreKind::kDatabase),
                         test::KindName);

}  // namespace
}  // namespace beepline::queue
