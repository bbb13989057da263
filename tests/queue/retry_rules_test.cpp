// The retry rules on a virtual clock: which outcomes are tried again and
// when, the call limit per number, the window, and which job goes first.
#include "queue/retry_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "queue/queue_test_support.h"
#include "queue/runner.h"

namespace beepline::queue {
namespace {

using test::kT0;
constexpr TimeMs kS = kMsPerSecond;

using O = SendOutcome;

// One job, the outcomes its dials get in turn (each dial takes 30 s, a held
// port none), the moments its attempts started (seconds after it was
// queued) and how it ended.
struct RetryRow {
  const char* name;
  std::vector<SendOutcome> outcomes;
  std::vector<TimeMs> startSeconds;
  JobState final;
  bool expired = false;
  int maxAttempts = kDefaultMaxAttempts;
  int retryDelaySeconds = kDefaultRetryDelaySeconds;
  int expireMinutes = kDefaultExpireMinutes;
  std::optional<TimeMs> notBeforeSeconds;
};

// clang-format off
const RetryRow kRetryRows[] = {
    {"sent at once",               {O::kSent},                     {0},        JobState::kSent},
    {"busy, then sent",            {O::kBusy, O::kSent},           {0, 210},   JobState::kSent},
    {"busy three times",           {O::kBusy, O::kBusy, O::kBusy}, {0, 210, 420}, JobState::kFailed},
    {"each retryable outcome",     {O::kNoAnswer, O::kNoDialtone, O::kNoCarrier}, {0, 210, 420},
                                   JobState::kFailed},
    {"a silent modem is retried",  {O::kModemSilent, O::kSent},    {0, 210},   JobState::kSent},
    {"modem ERROR fails at once",  {O::kModemError},               {0},        JobState::kFailed},
    {"refused fails at once",      {O::kRefused},                  {0},        JobState::kFailed},
    {"ERROR on the retry",         {O::kBusy, O::kModemError},     {0, 210},   JobState::kFailed},
    {"five attempts allowed",      {O::kBusy, O::kBusy, O::kBusy, O::kBusy, O::kBusy},
                                   {0, 210, 420, 630, 840},        JobState::kFailed, false, 5},
    {"one attempt allowed",        {O::kBusy},                     {0},        JobState::kFailed, false, 1},
    // The third call waits for the number: two calls at most in 3 minutes.
    {"a short delay meets the call limit", {O::kBusy, O::kBusy, O::kSent}, {0, 60, 180},
                                   JobState::kSent, false, 3, 30},
    {"the window closes before the retry", {O::kBusy, O::kBusy}, {0, 210},
                                   JobState::kFailed, true, 3, 180, 5},
    // Expiry at 240 s: a retry due 10 s before it is made, one due at it is not.
    {"a retry before the expiry",  {O::kBusy, O::kSent},           {0, 230},   JobState::kSent,
                                   false, 3, 200, 4},
    {"a retry at the expiry",      {O::kBusy},                     {0},        JobState::kFailed,
                                   true, 3, 210, 4},
    {"not before ten minutes",     {O::kBusy, O::kSent},           {600, 810}, JobState::kSent,
                                   false, 3, 180, 60, 600},
    {"the window opens at not-before", {O::kBusy, O::kBusy}, {600, 810},
                                   JobState::kFailed, true, 3, 180, 5, 600},
    // A held port made no call: the runner leaves the line alone for 30 s.
    {"a held port counts no attempt", {O::kPortHeld, O::kSent},    {0, 30},    JobState::kSent,
                                   false, 1},
    {"held until the window closes", {O::kPortHeld, O::kPortHeld}, {0, 30},
                                   JobState::kFailed, true, 3, 180, 1},
    {"interrupted: possibly sent", {O::kInterrupted},              {0},        JobState::kPossiblySent},
    {"codes never confirmed: possibly sent", {O::kPossiblySent},   {0},        JobState::kPossiblySent},
    {"a dial unfinished by the codes fails at once", {O::kBusy, O::kDialUnfinished}, {0, 210},
                                   JobState::kFailed},
    {"no window at all",           {},                             {},         JobState::kFailed,
                                   true, 3, 180, 0},
};
// clang-format on

TEST(RetryRulesTest, OutcomesToAttemptTimesAndFinalState) {
  for (const RetryRow& row : kRetryRows) {
    SCOPED_TRACE(row.name);
    const test::TempFolder folder("queue");
    FolderJobStore store(folder / "queue");
    test::VirtualClock clock;
    test::ScriptedSender sender(clock);
    test::RecordingListener listener;
    Job job = test::MakeJob(kT0);
    job.maxAttempts = row.maxAttempts;
    job.retryDelaySeconds = row.retryDelaySeconds;
    job.expireMinutes = row.expireMinutes;
    if (row.notBeforeSeconds) job.notBefore = kT0 + *row.notBeforeSeconds * kS;
    ASSERT_EQ(store.Add(job), StoreResult::kOk);
    sender.outcomes[job.number].assign(row.outcomes.begin(), row.outcomes.end());

    QueueRunner runner(store, clock, sender, listener);
    ASSERT_TRUE(runner.Start(nullptr));
    // The loop of a runner that sleeps until each next event.
    for (int pass = 0; pass < 50; ++pass) {
      runner.RunOnce();
      const std::optional<TimeMs> next = runner.NextEventTime();
      if (!next) break;
      clock.now = std::max(clock.now, *next);
    }

    const std::optional<Job> done = store.Read(job.id);
    ASSERT_TRUE(done);
    std::vector<TimeMs> starts;
    for (const Attempt& attempt : done->attempts) starts.push_back((attempt.start - kT0) / kS);
    EXPECT_EQ(starts, row.startSeconds);
    EXPECT_EQ(done->state, row.final) << StateName(done->state);
    EXPECT_EQ(done->expired, row.expired);
    EXPECT_TRUE(sender.outcomes[job.number].empty()) << "outcomes left unused";
    // The listener hears of the end once, with the state on disk.
    ASSERT_EQ(listener.ended.size(), 1u);
    EXPECT_EQ(listener.ended[0], *done);
  }
}

TEST(RetryRulesTest, TwoCallsToANumberWithinThreeMinutesAtMost) {
  CallHistory calls;
  calls.Record("03-1234-5678", kT0);
  EXPECT_EQ(calls.EarliestCall("0312345678", kT0 + 1), kT0 + 1) << "one call leaves room";
  calls.Record("0312345678", kT0 + 30 * kS);
  // The same number however it is written; another number is free.
  for (const char* number : {"0312345678", "03 1234 5678", "(03)1234-5678"}) {
    EXPECT_EQ(calls.EarliestCall(number, kT0 + 40 * kS), kT0 + 180 * kS) << number;
  }
  EXPECT_EQ(calls.EarliestCall("0312345679", kT0 + 40 * kS), kT0 + 40 * kS);
  EXPECT_EQ(calls.EarliestCall("0312345678", kT0 + 200 * kS), kT0 + 200 * kS);

  // A job to that number is held back until then, on either side by 10 s.
  const std::vector<Job> jobs = {test::MakeJob(kT0)};
  EXPECT_EQ(PickDueJob(jobs, kT0 + 170 * kS, calls), nullptr);
  EXPECT_EQ(PickDueJob(jobs, kT0 + 190 * kS, calls), &jobs[0]);

  // Calls recorded out of order (from several journals) count the same.
  CallHistory shuffled;
  for (const TimeMs t : {kT0 + 30 * kS, kT0 - 600 * kS, kT0}) shuffled.Record("0312345678", t);
  EXPECT_EQ(shuffled.EarliestCall("0312345678", kT0 + 40 * kS), kT0 + 180 * kS);
}

TEST(RetryRulesTest, CallsComeFromEveryJournalButHeldPortsAreNone) {
  Job first = test::MakeJob(kT0);
  first.attempts = {{kT0, kT0 + 30 * kS, SendOutcome::kBusy}};
  Job second = test::MakeJob(kT0, "0312345678");
  second.state = JobState::kSent;
  second.attempts = {{kT0 + 60 * kS, kT0 + 61 * kS, SendOutcome::kPortHeld},
                     {kT0 + 90 * kS, kT0 + 120 * kS, SendOutcome::kSent}};
  const CallHistory calls = CallHistory::FromJobs({first, second});
  EXPECT_EQ(calls.EarliestCall("0312345678", kT0 + 120 * kS), kT0 + 180 * kS);
  const CallHistory withoutHeld = CallHistory::FromJobs({second});
  EXPECT_EQ(withoutHeld.EarliestCall("0312345678", kT0 + 120 * kS), kT0 + 120 * kS);
}

TEST(RetryRulesTest, TheOldestDueJobGoesFirstAndNoneHoldsUpAnother) {
  const CallHistory none;
  std::vector<Job> jobs;
  const auto add = [&jobs](JobState state, std::optional<TimeMs> nextTry) {
    Job job = test::MakeJob(kT0 + static_cast<TimeMs>(jobs.size()),
                            "03000000" + std::to_string(jobs.size()));
    job.id = "job-" + std::to_string(jobs.size());
    job.state = state;
    job.nextTry = nextTry;
    jobs.push_back(job);
  };
  add(JobState::kWaiting, kT0 + 180 * kS);  // its retry is not due
  add(JobState::kDialling, std::nullopt);
  add(JobState::kPossiblySent, std::nullopt);
  add(JobState::kFailed, std::nullopt);
  add(JobState::kQueued, std::nullopt);
  add(JobState::kQueued, std::nullopt);
  const Job* due = PickDueJob(jobs, kT0 + 60 * kS, none);
  ASSERT_NE(due, nullptr);
  EXPECT_EQ(due->id, "job-4");
  // Once its retry is due, the waiting job is the oldest.
  due = PickDueJob(jobs, kT0 + 200 * kS, none);
  ASSERT_NE(due, nullptr);
  EXPECT_EQ(due->id, "job-0");
  // An expired job is never picked.
  EXPECT_EQ(PickDueJob(jobs, kT0 + 61 * kMsPerMinute, none), nullptr);
}

}  // namespace
}  // namespace beepline::queue
