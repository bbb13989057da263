// The status as the user and scripts read it: state, attempts, next try and
// last outcome of every job, as a table and as JSON.
#include "queue/status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "queue/queue_test_support.h"

namespace beepline::queue {
namespace {

using beepline::test::Sj;
using test::kT0;
constexpr TimeMs kS = kMsPerSecond;

class QueueStatusTest : public testing::Test {
 protected:
  QueueStatusTest() { SetZone("UTC"); }
  ~QueueStatusTest() override { SetZone("UTC"); }

  static void SetZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

  static Job Named(std::string id, JobState state, std::string number = "0312345678") {
    Job job = test::MakeJob(kT0, std::move(number));
    job.id = std::move(id);
    job.state = state;
    return job;
  }

  // One job of each kind a user meets.
  static JobList Sample() {
    JobList list;
    Job waiting = Named("a-waiting", JobState::kWaiting);
    waiting.attempts = {{kT0, kT0 + 30 * kS, SendOutcome::kBusy}};
    waiting.nextTry = kT0 + 210 * kS;
    Job queued = Named("b-queued", JobState::kQueued, "0322222222");
    queued.notBefore = kT0 + 3600 * kS;
    Job possibly = Named("c-possibly", JobState::kPossiblySent, "0333333333");
    possibly.attempts = {{kT0, std::nullopt, std::nullopt}};
    Job expired = Named("d-expired", JobState::kFailed, "0344444444");
    expired.expired = true;
    expired.ended = kT0 + 3600 * kS;
    expired.attempts = {{kT0, kT0 + 30 * kS, SendOutcome::kNoAnswer}};
    Job sent = Named("e-sent", JobState::kSent, "0355555555");
    sent.attempts = {{kT0, kT0 + 1 * kS, SendOutcome::kPortHeld},
                     {kT0 + 31 * kS, kT0 + 61 * kS, SendOutcome::kSent}};
    sent.ended = kT0 + 61 * kS;
    // The same number as the waiting job, queued after it: the call limit
    // holds it back until three minutes after the waiting job's call.
    Job limited = Named("f-limited", JobState::kWaiting);
    limited.attempts = {{kT0 + 60 * kS, kT0 + 90 * kS, SendOutcome::kBusy}};
    limited.nextTry = kT0 + 100 * kS;
    list.jobs = {waiting, queued, possibly, expired, sent, limited};
    list.unreadable = {"/q/broken.job"};
    return list;
  }
};

TEST_F(QueueStatusTest, TheTableShowsStateAttemptsNextTryAndLastOutcome) {
  EXPECT_EQ(FormatStatusTable(Sample()),
            "ID                     STATE          ATTEMPTS  NEXT TRY             LAST OUTCOME  "
            "NUMBER          ORIGIN\n"
            "a-waiting              waiting        1/3       2026-12-20 09:33:30  busy          "
            "0312345678      -\n"
            "b-queued               queued         0/3       2026-12-20 10:30:00  -             "
            "0322222222      -\n"
            "c-possibly             possibly-sent  1/3       -                    -             "
            "0333333333      -\n"
            "d-expired              failed         1/3       -                    expired       "
            "0344444444      -\n"
            "e-sent                 sent           1/3       -                    sent          "
            "0355555555      -\n"
            "f-limited              waiting        1/3       2026-12-20 09:33:00  busy          "
            "0312345678      -\n"
            "unreadable: /q/broken.job\n");
}

TEST_F(QueueStatusTest, AJobDueSinceItWasQueuedShowsWhenItWasQueued) {
  JobList list;
  list.jobs = {Named("a-due", JobState::kQueued)};
  const std::string table = FormatStatusTable(list);
  EXPECT_NE(table.find("a-due                  queued         0/3       2026-12-20 09:30:00  -"),
            std::string::npos)
      << table;
  const std::string json = FormatStatusJson(list);
  EXPECT_NE(json.find("\"next_try\":\"2026-12-20T09:30:00+00:00\""), std::string::npos) << json;
}

TEST_F(QueueStatusTest, TheJsonHoldsTheSameAndTheJournal) {
  JobList list;
  Job job = Named("a-waiting", JobState::kWaiting);
  job.logName = Sj("ﾀﾅｶ");
  job.message = Sj("ｱ\"\\\n") + "\x01";
  // In a call, the job shows how far the call got.
  job.attempts = {{kT0, kT0 + 30 * kS, SendOutcome::kBusy},
                  {kT0 + 210 * kS, {}, {}, AttemptStage::kCodes}};
  job.nextTry = kT0 + 210 * kS;
  job.state = JobState::kDialling;
  list.jobs = {job};
  list.unreadable = {"/q/\"odd\".job"};
  EXPECT_EQ(FormatStatusJson(list),
            "{\"jobs\":[{\"id\":\"a-waiting\",\"state\":\"codes\",\"number\":\"0312345678\","
            "\"carrier\":\"ntt-docomo\",\"name\":\"ﾀﾅｶ\",\"message\":\"ｱ\\\"\\\\\\n\\u0001\","
            "\"attempts\":2,\"max_attempts\":3,\"next_try\":null,\"last_outcome\":\"busy\","
            "\"expired\":false,\"created\":\"2026-12-20T09:30:00+00:00\","
            "\"expires\":\"2026-12-20T10:30:00+00:00\",\"ended\":null,\"via\":null,"
            "\"claimant\":null,\"journal\":["
            "{\"start\":\"2026-12-20T09:30:00+00:00\",\"end\":\"2026-12-20T09:30:30+00:00\","
            "\"outcome\":\"busy\"},"
            "{\"start\":\"2026-12-20T09:33:30+00:00\",\"end\":null,\"outcome\":null}],"
            "\"origin\":\"-\"}],"
            "\"unreadable\":[\"/q/\\\"odd\\\".job\"]}\n");
  EXPECT_EQ(FormatStatusJson(JobList{}), "{\"jobs\":[],\"unreadable\":[]}\n");
}

TEST_F(QueueStatusTest, TimesAreLocalWithTheirOffset) {
  struct Case {
    const char* zone;
    const char* text;
  };
  const Case cases[] = {
      {"UTC", "2026-12-20T09:30:00+00:00"},
      {"JST-9", "2026-12-20T18:30:00+09:00"},
      {"EST5", "2026-12-20T04:30:00-05:00"},
      {"IST-5:30", "2026-12-20T15:00:00+05:30"},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    EXPECT_EQ(FormatIsoTime(kT0 + 999), c.text) << c.zone;
  }
}

TEST_F(QueueStatusTest, TimesRoundDownToTheSecondBefore1970AsAfter) {
  struct Case {
    TimeMs time;
    const char* text;
  };
  const Case cases[] = {
      {999, "1970-01-01T00:00:00+00:00"},
      {-1, "1969-12-31T23:59:59+00:00"},
      {-1000, "1969-12-31T23:59:59+00:00"},
      {-1001, "1969-12-31T23:59:58+00:00"},
      {kLatestJobTime, "9999-12-31T23:59:59+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatIsoTime(c.time), c.text) << c.time;
  // Far outside any job's times, and with no positive counterpart: still
  // rounded without an overflow.
  EXPECT_FALSE(FormatIsoTime(std::numeric_limits<TimeMs>::min()).empty());
}

TEST_F(QueueStatusTest, AThousandJobsAreAllListed) {
  JobList list;
  for (int i = 0; i < 1000; ++i) {
    Job job = Named("job-" + std::to_string(i), i % 2 ? JobState::kQueued : JobState::kSent,
                    "03" + std::to_string(10000000 + i));
    list.jobs.push_back(job);
  }
  const std::string table = FormatStatusTable(list);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1001);
  EXPECT_NE(table.find("\njob-999 "), std::string::npos);
  const std::string json = FormatStatusJson(list);
  std::size_t ids = 0;
  for (std::size_t at = 0; (at = json.find("{\"id\":", at)) != std::string::npos; ++at) ++ids;
  EXPECT_EQ(ids, 1000u);
}

}  // namespace
}  // namespace beepline::queue
