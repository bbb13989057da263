// The job file: every field comes back as it went in, and anything but a
// whole, valid file is refused.
#include "queue/job.h"

#include <gtest/gtest.h>

#include <string>

#include "queue/queue_test_support.h"

namespace beepline::queue {
namespace {

using beepline::test::Sj;
using test::kT0;

// A job with every field set, and with bytes that the format must escape.
Job FullJob() {
  Job job = test::MakeJob(kT0);
  job.id = "20261220-093000-1a2b3c";
  job.number = "03-1234-5678";
  job.carrier = Carrier::kTeleMessage;
  job.numeric = 1;
  job.nttGroup = NttPagerGroup::kNoGroup;
  job.teleMode = TeleDisplayMode::kExpanded;
  job.logName = Sj("ﾀﾅｶ") + "\\";
  // "ソ" ends in 0x5C, the byte of a backslash.
  job.message = Sj("ｱｲ\nｳ\rソ") + std::string("\x01\x7f=\\x", 5);
  job.codeString = "*2*2#";
  job.notBefore = kT0 + 600'000;
  job.expireMinutes = 5;
  job.maxAttempts = 7;
  job.retryDelaySeconds = 45;
  job.onDone = "notify-send \"$BEEPLINE_JOB_STATE\" # done\n";
  job.state = JobState::kWaiting;
  job.nextTry = kT0 + 999;
  job.ended = kT0 + 1000;
  job.expired = true;
  job.attempts = {{kT0 + 1, kT0 + 2, SendOutcome::kPortHeld},
                  {kT0 + 3, kT0 + 4, SendOutcome::kBusy},
                  {kT0 + 5, std::nullopt, std::nullopt}};
  job.countFrom = 1;
  return job;
}

TEST(JobFileTest, EveryFieldComesBack) {
  const Job job = FullJob();
  const std::string text = FormatJob(job);
  const std::optional<Job> back = ParseJob(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, job);
  // One value is one line: the breaks in the message and the command are
  // escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << text;
}

TEST(JobFileTest, EveryStateAndOutcomeComesBack) {
  for (const JobState state :
       {JobState::kQueued, JobState::kWaiting, JobState::kDialling, JobState::kSent,
        JobState::kFailed, JobState::kPossiblySent, JobState::kCancelled}) {
    EXPECT_EQ(ParseStateName(StateName(state)), state) << StateName(state);
  }
  for (const SendOutcome outcome :
       {SendOutcome::kSent, SendOutcome::kBusy, SendOutcome::kNoAnswer, SendOutcome::kNoDialtone,
        SendOutcome::kNoCarrier, SendOutcome::kModemError, SendOutcome::kRefused,
        SendOutcome::kPortHeld, SendOutcome::kInterrupted, SendOutcome::kModemSilent}) {
    Job job = FullJob();
    job.attempts = {{kT0, kT0 + 1, outcome}};
    job.countFrom = 0;
    const std::optional<Job> back = ParseJob(FormatJob(job));
    ASSERT_TRUE(back) << OutcomeName(outcome);
    EXPECT_EQ(back->attempts, job.attempts) << OutcomeName(outcome);
  }
}

TEST(JobFileTest, NoCutFileReadsAsAJob) {
  // A file cut anywhere, even at a line end, is no job: the closing line is
  // missing.
  const std::string text = FormatJob(FullJob());
  for (std::size_t n = 0; n < text.size(); ++n) {
    EXPECT_FALSE(ParseJob(text.substr(0, n))) << "cut after " << n << " bytes";
  }
  EXPECT_FALSE(ParseJob(text + "state=queued\n")) << "a line after the end";
}

TEST(JobFileTest, UnknownKeysAreIgnoredAndBadValuesRefused) {
  const std::string text = FormatJob(FullJob());
  const auto with = [&text](const std::string& from, const std::string& to) {
    std::string changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return changed.replace(at, from.size(), to);
  };
  EXPECT_TRUE(ParseJob(with("state=", "priority=high\nstate=")));

  struct Case {
    const char* from;
    const char* to;
  };
  const Case bad[] = {
      {"beepline-queue-job=1", "beepline-queue-job=2"},  // a later format
      {"state=waiting", "state=lost"},
      {"carrier=1", "carrier=2"},
      {"group=5", "group=0"},
      {"mode=2", "mode=3"},
      {"max_attempts=7", "max_attempts=0"},
      {"created=", "created=x"},
      {"next_try=", "next_try=+"},
      {"count_from=1", "count_from=4"},  // past the journal's end
      {"attempt=1797759000005 - -", "attempt=1797759000005 - busy"},
      {"attempt=1797759000003 1797759000004 busy", "attempt=1797759000003 1797759000004 ok"},
      {"\\\\", "\\q"},  // an escape that means nothing
      {"id=20261220-093000-1a2b3c", "id=../../etc/passwd"},
      {"on_done=", "on_done_missing="},
  };
  for (const Case& c : bad) EXPECT_FALSE(ParseJob(with(c.from, c.to))) << c.from << " -> " << c.to;
}

TEST(JobFileTest, IdsNameNothingButAFile) {
  struct Case {
    const char* id;
    bool valid;
  };
  const Case cases[] = {
      {"20261220-093000-1a2b3c", true},
      {"a", true},
      {"", false},
      {"-rf", false},
      {"../x", false},
      {"a/b", false},
      {".job", false},
      {"a b", false},
      {"a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidJobId(c.id), c.valid) << c.id;
  EXPECT_TRUE(IsValidJobId(std::string(64, 'a')));
  EXPECT_FALSE(IsValidJobId(std::string(65, 'a')));

  const std::string id = NewJobId(kT0);
  EXPECT_TRUE(IsValidJobId(id));
  EXPECT_EQ(id.substr(0, 16), "20261220-093000-") << id;
  EXPECT_EQ(id.size(), 22u) << id;
}

TEST(JobFileTest, TheWindowOpensAtTheLaterOfCreationAndNotBefore) {
  Job job = test::MakeJob(kT0);
  EXPECT_EQ(ExpiryTime(job), kT0 + 60 * kMsPerMinute);
  job.notBefore = kT0 + 10 * kMsPerMinute;
  EXPECT_EQ(ExpiryTime(job), kT0 + 70 * kMsPerMinute);
  job.notBefore = kT0 - 10 * kMsPerMinute;  // a not-before that had passed when queued
  EXPECT_EQ(ExpiryTime(job), kT0 + 60 * kMsPerMinute);
}

}  // namespace
}  // namespace beepline::queue
