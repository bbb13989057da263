// The runner's picture of the jobs against the rules it stands for: the job
// it picks and the moment it wakes for are those of the plain scan over
// every job, whatever the jobs, their times and the calls to their numbers.
#include "queue/job_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "queue/queue_test_support.h"

namespace beepline::queue {
namespace {

using test::kT0;

// The plain scan: the oldest due job, and the earliest event of any job.
const Job* ScanDue(const std::vector<Job>& jobs, TimeMs now, const CallHistory& calls) {
  return PickDueJob(jobs, now, calls);
}

std::optional<TimeMs> ScanNext(const std::vector<Job>& jobs, const CallHistory& calls,
                               TimeMs lineFreeAt) {
  std::optional<TimeMs> next;
  for (const Job& job : jobs) {
    const std::optional<TimeMs> dial = NextDialTime(job, calls);
    if (!dial) continue;
    const TimeMs at = std::min(std::max(*dial, lineFreeAt), ExpiryTime(job));
    if (!next || at < *next) next = at;
  }
  return next;
}

TEST(JobCacheTest, PicksAndWakesAsThePlainScanOverEveryJob) {
  std::mt19937 random(20261220);
  const auto draw = [&random](int n) { return static_cast<int>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<Job> jobs;
    CallHistory calls;
    const int count = 1 + draw(40);
    for (int i = 0; i < count; ++i) {
      Job job = test::MakeJob(kT0 + draw(600) * 1000, "03" + std::to_string(draw(5)));
      job.id = "job-" + std::to_string(i);
      const int kind = draw(10);
      job.state = kind < 5   ? JobState::kQueued
                  : kind < 8 ? JobState::kWaiting
                  : kind < 9 ? JobState::kDialling
                             : JobState::kPossiblySent;
      if (draw(3) == 0) job.notBefore = kT0 + draw(1200) * 1000;
      if (job.state == JobState::kWaiting) job.nextTry = kT0 + draw(1200) * 1000;
      job.expireMinutes = 1 + draw(30);
      jobs.push_back(job);
    }
    for (int i = draw(6); i > 0; --i)
      calls.Record("03" + std::to_string(draw(5)), kT0 + draw(900) * 1000);
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
      return a.created != b.created ? a.created < b.created : a.id < b.id;
    });

    JobCache cache;
    // Put in any order, some twice: the picture is the jobs as last put.
    std::vector<Job> shuffled = jobs;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const Job& job : shuffled) {
      Job older = job;
      older.state = JobState::kQueued;
      older.created = kT0;
      // Put at a moment past every retry: no retry is held to its delay.
      if (draw(2) == 0) cache.Put(older, kT0 + 3600'000);
      cache.Put(job, kT0 + 3600'000);
    }
    // Time only goes forward for one picture, as in a runner.
    for (TimeMs now = kT0; now < kT0 + 2400'000; now += 1000 * (1 + draw(200))) {
      const Job* expected = ScanDue(jobs, now, calls);
      const Job* picked = cache.PickDue(now, calls, {});
      ASSERT_EQ(picked == nullptr, expected == nullptr) << now;
      if (expected) {
        EXPECT_EQ(picked->id, expected->id) << now;
      }
      const TimeMs lineFreeAt = draw(4) == 0 ? now + 30'000 : 0;
      EXPECT_EQ(cache.NextEvent(calls, lineFreeAt), ScanNext(jobs, calls, lineFreeAt)) << now;
      std::vector<std::string> expired;
      for (const Job& job : jobs) {
        if (HasExpired(job, now)) expired.push_back(job.id);
      }
      std::vector<std::string> cached = cache.Expired(now);
      std::sort(expired.begin(), expired.end());
      std::sort(cached.begin(), cached.end());
      EXPECT_EQ(cached, expired) << now;
    }
  }
}

TEST(JobCacheTest, AJobThatChangesOrGoesLeavesNothingBehind) {
  JobCache cache;
  Job job = test::MakeJob(kT0);
  job.id = "a";
  cache.Put(job, kT0);
  CallHistory none;
  ASSERT_NE(cache.PickDue(kT0, none, {}), nullptr);
  EXPECT_EQ(cache.PickDue(kT0, none, {"a"}), nullptr) << "skipped";
  // Claimed elsewhere: no longer due, no longer expiring.
  job.state = JobState::kDialling;
  cache.Put(job, kT0);
  EXPECT_EQ(cache.PickDue(kT0, none, {}), nullptr);
  EXPECT_TRUE(cache.Expired(kT0 + 3600'000).empty());
  EXPECT_EQ(cache.NextEvent(none, 0), std::nullopt);
  EXPECT_EQ(cache.Size(), 1u);
  // Ended: gone.
  job.state = JobState::kSent;
  cache.Put(job, kT0);
  EXPECT_EQ(cache.Size(), 0u);
  job.state = JobState::kQueued;
  cache.Put(job, kT0);
  cache.Remove("a");
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.PickDue(kT0, none, {}), nullptr);
  EXPECT_EQ(cache.NextEvent(none, 0), std::nullopt);
}

}  // namespace
}  // namespace beepline::queue
