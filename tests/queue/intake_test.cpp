// What the store promises the senders that hand it pages: several jobs
// appear together or not at all whenever their writer dies, an intake key
// makes one job however often it is given, and an attempt's stages are
// journalled forward only, by the runner that claimed the job.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/queue_test_support.h"

namespace beepline::queue {
namespace {

using test::kOwner;
using test::kT0;
using test::Names;
using test::RunInChild;
namespace fs = std::filesystem;

class IntakeTest : public testing::Test {
 protected:
  std::vector<Job> ThreeJobs() const {
    return {test::MakeJob(kT0, "0311111111"), test::MakeJob(kT0, "0322222222"),
            test::MakeJob(kT0, "0333333333")};
  }

  test::TempFolder m_folder{"queue"};
  fs::path m_root = m_folder / "queue";
};

TEST_F(IntakeTest, ABatchIsSeenWholeOrNotAtAllWhereverItsWriterIsKilled) {
  // Each of the three job files goes through five write stages; the kill
  // comes at every one of them in turn.
  for (int killAt = 1; killAt <= 15; ++killAt) {
    SCOPED_TRACE("killed at write stage " + std::to_string(killAt));
    fs::remove_all(m_root);
    const int signal = RunInChild([&] {
      FolderJobStore child(m_root);
      int stages = 0;
      child.SetWriteStageHook([&](WriteStage) {
        if (++stages == killAt) ::raise(SIGKILL);
      });
      std::vector<Job> jobs = ThreeJobs();
      std::vector<bool> duplicate;
      child.AddAll(jobs, duplicate);
    });
    ASSERT_EQ(signal, SIGKILL);
    FolderJobStore store(m_root);
    // Even with all three files in place, the batch was not finished.
    EXPECT_TRUE(store.List(JobSet::kAll).jobs.empty());
    EXPECT_TRUE(store.List(JobSet::kAll).unreadable.empty());
    // The next runner clears what the dead writer left.
    EXPECT_TRUE(store.TakeRunnerLock(nullptr));
    for (const std::string& name : Names(m_root)) {
      EXPECT_TRUE(name == "done" || name.ends_with(".lock")) << name;
    }
  }
  // Not killed: all three, visible at once and with no batch left on them.
  FolderJobStore store(m_root);
  std::vector<Job> jobs = ThreeJobs();
  std::vector<bool> duplicate;
  ASSERT_EQ(store.AddAll(jobs, duplicate), StoreResult::kOk);
  const JobList list = store.List(JobSet::kAll);
  ASSERT_EQ(list.jobs.size(), 3u);
  for (const Job& job : jobs) {
    const std::optional<Job> stored = store.Read(job.id);
    ASSERT_TRUE(stored) << job.number;
    EXPECT_EQ(stored->number, job.number);
    EXPECT_TRUE(stored->batch.empty());
  }
  EXPECT_EQ(duplicate, std::vector<bool>(3, false));
  // A runner's clean-up leaves a finished batch alone.
  EXPECT_TRUE(store.TakeRunnerLock(nullptr));
  EXPECT_EQ(store.List(JobSet::kAll).jobs.size(), 3u);
}

TEST_F(IntakeTest, AnIntakeKeyMakesOneJobActiveOrDone) {
  FolderJobStore store(m_root);
  Job first = test::MakeJob(kT0);
  first.intakeKey = "alertmanager/disk-full";
  first.origin = "http";
  ASSERT_EQ(store.Add(first), StoreResult::kOk);

  Job again = first;
  EXPECT_EQ(store.Add(again), StoreResult::kDuplicate);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(store.List(JobSet::kAll).jobs.size(), 1u);

  // In a batch: the taken key and a key given twice are left out, the
  // rest is stored.
  std::vector<Job> batch = ThreeJobs();
  batch[0].intakeKey = first.intakeKey;
  batch[1].intakeKey = "k2";
  batch[2].intakeKey = "k2";
  std::vector<bool> duplicate;
  ASSERT_EQ(store.AddAll(batch, duplicate), StoreResult::kOk);
  EXPECT_EQ(duplicate, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(batch[0].id, first.id);
  EXPECT_EQ(batch[2].id, batch[1].id);
  EXPECT_EQ(store.List(JobSet::kAll).jobs.size(), 2u);

  // An ended job still holds its key.
  StateChange cancelled;
  cancelled.state = JobState::kCancelled;
  cancelled.ended = kT0 + 1;
  ASSERT_EQ(store.SetState(first.id, {JobState::kQueued}, cancelled), StoreResult::kOk);
  ASSERT_EQ(store.MoveToDone(first.id), StoreResult::kOk);
  Job late = first;
  EXPECT_EQ(store.Add(late), StoreResult::kDuplicate);
  EXPECT_EQ(late.id, first.id);

  // Jobs without a key are never duplicates of each other.
  Job plain = test::MakeJob(kT0);
  Job plainToo = test::MakeJob(kT0);
  EXPECT_EQ(store.Add(plain), StoreResult::kOk);
  EXPECT_EQ(store.Add(plainToo), StoreResult::kOk);
  EXPECT_NE(plain.id, plainToo.id);
  const std::optional<Job> stored = store.Read(first.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->origin, "http");
}

TEST_F(IntakeTest, StagesGoForwardForTheRunnerThatClaimedTheJob) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  EXPECT_EQ(store.JournalStage(job.id, kOwner, AttemptStage::kDialling), StoreResult::kWrongState)
      << "a job that nobody claimed";
  ASSERT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kOk);
  EXPECT_EQ(store.Claim(job.id, Claimant{"host-b", "COM2", 7}, kT0 + 2), StoreResult::kWrongState);

  const Claimant other{"host-b", "COM1", 4242};
  struct Step {
    const Claimant* by;
    AttemptStage stage;
    StoreResult result;
  };
  const Step steps[] = {
      {&other, AttemptStage::kDialling, StoreResult::kWrongState},  // not its job
      {&kOwner, AttemptStage::kClaimed, StoreResult::kWrongState},  // no step back
      {&kOwner, AttemptStage::kDialling, StoreResult::kOk},
      {&kOwner, AttemptStage::kDialling, StoreResult::kWrongState},
      {&kOwner, AttemptStage::kCodes, StoreResult::kOk},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(store.JournalStage(job.id, *step.by, step.stage), step.result)
        << StageName(step.stage);
  }
  const std::optional<Job> stored = store.Read(job.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->claimant, kOwner);
  ASSERT_EQ(stored->attempts.size(), 1u);
  EXPECT_EQ(stored->attempts[0].stage, AttemptStage::kCodes);

  // An ended attempt takes no more stages.
  StateChange sent;
  sent.state = JobState::kSent;
  sent.ended = kT0 + 40'000;
  ASSERT_EQ(store.JournalAttemptEnd(job.id, kT0 + 40'000, SendOutcome::kSent, sent),
            StoreResult::kOk);
  EXPECT_EQ(store.JournalStage(job.id, kOwner, AttemptStage::kCodes), StoreResult::kWrongState);
}

}  // namespace
}  // namespace beepline::queue
