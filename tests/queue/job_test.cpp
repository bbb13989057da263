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
  job.origin = "snpp";
  job.intakeKey = "alert=disk\\full";
  job.claimant = Claimant{"host a", "COM2", 1234};
  job.notBefore = kT0 + 600'000;
  job.expireMinutes = 5;
  job.maxAttempts = 7;
  job.retryDelaySeconds = 45;
  job.onDone = "notify-send \"$BEEPLINE_JOB_STATE\" # done\n";
  job.via = "host-a:COM2";
  job.state = JobState::kWaiting;
  job.nextTry = kT0 + 999;
  job.ended = kT0 + 1000;
  job.expired = true;
  job.attempts = {{kT0 + 1, kT0 + 2, SendOutcome::kPortHeld, AttemptStage::kClaimed},
                  {kT0 + 3, kT0 + 4, SendOutcome::kBusy, AttemptStage::kDialling},
                  {kT0 + 5, std::nullopt, std::nullopt, AttemptStage::kCodes}};
  job.countFrom = 1;
  return job;
}

TEST(JobFileTest, EveryFieldComesBack) {
  const Job job = FullJob();
  const std::string text = FormatJob(job);
  const std::optional<Job> back = ParseJob(text);
  ASSERT_TRUE(back) << text;
  // The claimant's host is one word in the file.
  Job expected = job;
  expected.claimant->host = "host_a";
  EXPECT_EQ(*back, expected);
  // One value is one line: the breaks in the message and the command are
  // escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30) << text;
  EXPECT_TRUE(text.starts_with("beepline-queue-job=2\n")) << text;
}

// A pin as typed, its stored form, and which runners it lets take the job.
TEST(JobFileTest, APinNamesAPortOrAHostsPort) {
  struct Row {
    const char* typed;
    std::optional<std::string> stored;
    bool hostACom2, hostBCom2, hostACom1;  // may these runners take it
  };
  const Row rows[] = {
      {"COM2", "COM2", true, true, false},
      {"com2", "COM2", true, true, false},
      {"host-a:COM2", "host-a:COM2", true, false, false},
      {"host-a:com1", "host-a:COM1", false, false, true},
      {"COM5", std::nullopt},
      {"COM", std::nullopt},
      {"LPT1", std::nullopt},
      {":COM2", std::nullopt},
      {"host a:COM2", std::nullopt},
      {"a:b:COM2", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(ParseVia(row.typed), row.stored);
    if (!row.stored) continue;
    EXPECT_EQ(MayTake(*row.stored, "host-a", "COM2"), row.hostACom2);
    EXPECT_EQ(MayTake(*row.stored, "host-b", "COM2"), row.hostBCom2);
    EXPECT_EQ(MayTake(*row.stored, "host-a", "COM1"), row.hostACom1);
  }
  EXPECT_TRUE(MayTake("", "host-a", "COM3")) << "an unpinned job goes anywhere";
  // A job file whose pin is none is no job: it would go out on a port
  // nobody meant.
  Job job = FullJob();
  std::string text = FormatJob(job);
  text.replace(text.find("via=host-a:COM2"), 15, "via=COM9");
  EXPECT_FALSE(ParseJob(text));
}

// A job queued before format 2, byte for byte as that version wrote it,
// is read and sent as it was: no origin, no key, its attempts dialled.
TEST(JobFileTest, AFormatOneFileReadsAsTheJobItWas) {
  const std::string formatOne =
      "beepline-queue-job=1\n"
      "id=20261220-093000-1a2b3c\n"
      "created=1797759000000\n"
      "number=0312345678\n"
      "carrier=0\n"
      "numeric=0\n"
      "group=1\n"
      "mode=1\n"
      "log_name=\n"
      "message=" +
      Sj("ｵﾂｶﾚｻﾏ") +
      "\n"
      "code=*2*2931451132#\n"
      "not_before=\n"
      "expire_minutes=60\n"
      "max_attempts=3\n"
      "retry_delay_seconds=180\n"
      "on_done=\n"
      "state=waiting\n"
      "next_try=1797759210000\n"
      "ended=\n"
      "expired=0\n"
      "count_from=0\n"
      "attempt=1797759000000 1797759030000 busy\n"
      "end\n";
  const std::optional<Job> job = ParseJob(formatOne);
  ASSERT_TRUE(job);
  Job expected = test::MakeJob(kT0);
  expected.id = "20261220-093000-1a2b3c";
  expected.state = JobState::kWaiting;
  expected.nextTry = kT0 + 210'000;
  expected.attempts = {{kT0, kT0 + 30'000, SendOutcome::kBusy, AttemptStage::kDialling}};
  EXPECT_EQ(*job, expected);
  // Written again, it is format 2 and reads back the same.
  EXPECT_EQ(ParseJob(FormatJob(*job)), job);
  // Format 1 has no stages: an attempt line with one is no format 1 line.
  std::string staged = formatOne;
  staged.replace(staged.find(" busy\n"), 6, " busy dialling\n");
  EXPECT_FALSE(ParseJob(staged));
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
        SendOutcome::kPortHeld, SendOutcome::kInterrupted, SendOutcome::kModemSilent,
        SendOutcome::kPossiblySent, SendOutcome::kDialUnfinished}) {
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

// text with the first from in it replaced by to.
std::string With(const std::string& text, const std::string& from, const std::string& to) {
  std::string changed = text;
  const std::size_t at = changed.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
}

TEST(JobFileTest, UnknownKeysAreIgnoredAndBadValuesRefused) {
  const std::string text = FormatJob(FullJob());
  const auto with = [&text](const std::string& from, const std::string& to) {
    return With(text, from, to);
  };
  EXPECT_TRUE(ParseJob(with("state=", "priority=high\nstate=")));

  struct Case {
    const char* from;
    const char* to;
  };
  const Case bad[] = {
      {"beepline-queue-job=2", "beepline-queue-job=3"},  // a later format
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
      {" busy dialling", " busy"},  // format 2 names the stage
      {" codes\n", " sent\n"},
      {"claimant=host_a COM2 1234", "claimant=host_a COM2"},
      {"\\\\", "\\q"},  // an escape that means nothing
      {"id=20261220-093000-1a2b3c", "id=../../etc/passwd"},
      {"on_done=", "on_done_missing="},
  };
  for (const Case& c : bad) EXPECT_FALSE(ParseJob(with(c.from, c.to))) << c.from << " -> " << c.to;
}

// A hand-made file may hold any number as a time; one outside the years 1
// to 9999 makes it no job, so that no sum of a time and a window wraps.
TEST(JobFileTest, TimesOutsideTheYearsOneTo9999AreRefused) {
  const std::string text = FormatJob(FullJob());
  struct Case {
    const char* from;
    const char* to;
    bool readable;
  };
  const Case cases[] = {
      {"created=1797759000000", "created=253402300799999", true},  // 9999-12-31 23:59:59.999
      {"created=1797759000000", "created=253402300800000", false},
      {"created=1797759000000", "created=9223372036854775807", false},
      {"created=1797759000000", "created=-62135596800000", true},  // 0001-01-01 00:00:00
      {"created=1797759000000", "created=-62135596800001", false},
      {"created=1797759000000", "created=-9223372036854775808", false},
      {"not_before=1797759600000", "not_before=9223372036854775807", false},
      {"next_try=1797759000999", "next_try=-9223372036854775808", false},
      {"ended=1797759001000", "ended=253402300800000", false},
      {"attempt=1797759000005 - -", "attempt=9223372036854775807 - -", false},
      {"1797759000002 port-held", "9223372036854775807 port-held", false},
      {"1797759000002 port-held", "-9223372036854775808 port-held", false},
  };
  for (const Case& c : cases) {
    const std::optional<Job> job = ParseJob(With(text, c.from, c.to));
    EXPECT_EQ(job.has_value(), c.readable) << c.from << " -> " << c.to;
  }
  // The latest time with the longest window a file may give.
  const std::optional<Job> longest =
      ParseJob(With(With(text, "not_before=1797759600000", "not_before=253402300799999"),
                    "expire_minutes=5", "expire_minutes=1000000000"));
  ASSERT_TRUE(longest);
  EXPECT_EQ(ExpiryTime(*longest), kLatestJobTime + 1'000'000'000 * kMsPerMinute);
}

// The claimant is written as three words; a hand-made line with bytes that
// the writer never puts in a word reads as the writer would write it.
TEST(JobFileTest, AClaimantReadsAsTheWordsItIsWrittenAs) {
  const std::string text = FormatJob(FullJob());
  struct Case {
    std::string line;
    Claimant claimant;
  };
  const Case cases[] = {
      {"claimant=host_a COM2 1234", {"host_a", "COM2", 1234}},
      {"claimant=- - 7", {"", "", 7}},
      {"claimant=ho\\x09st CO\\x7fM2 1", {"ho_st", "CO_M2", 1}},  // escaped in the file
      // Found by the fuzzer: raw NUL bytes in the host.
      {std::string("claimant=ho\0\0st COM2 1", 22), {"ho__st", "COM2", 1}},
  };
  for (const Case& c : cases) {
    const std::optional<Job> job = ParseJob(With(text, "claimant=host_a COM2 1234", c.line));
    ASSERT_TRUE(job) << c.line;
    EXPECT_EQ(job->claimant, c.claimant) << c.line;
    EXPECT_EQ(ParseJob(FormatJob(*job)), job) << c.line;
  }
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
