// The schedule without a window: its plan, the moments it keeps, and what
// the modem's answers do to a send. The line is real, on a pty whose
// master plays the modem.
#include "send/schedule/send_schedule.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/profile/ini_document.h"
#include "session/settings_store.h"
#include "support/pty.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using std::chrono::milliseconds;

class SilentReporter : public LineReporter, public OverLimitReporter {
 public:
  void ReportLineProblem(LineProblem) override { ++problems; }
  void ReportOverLimit(std::string_view) override { ++overLimits; }
  int problems = 0;
  int overLimits = 0;
};

AppSettings Defaults() {
  AppSettings settings;
  Load(profile::IniDocument(), settings);
  return settings;
}

class SendScheduleTest : public testing::Test {
 protected:
  SendScheduleTest()
      : m_settings(Defaults()),
        m_line(m_settings, m_hangUpWait, m_reporter, m_pty.PortsWithPtyAt(0)) {
    m_send.PagerNumber = "0312345678";
    m_send.MessageText = test::Sj("ｱｲｳ");
    m_send.NttGroup = NttPagerGroup::kBusiness;
    m_send.TeleMode = TeleDisplayMode::kNormal;
  }
  void SetUp() override {
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
  }

  // Runs every step, noting the moment each was due at; a modem that talks
  // answers each line with OK, and written collects the lines.
  std::vector<PlannedStep> RunAll(SendSchedule& schedule, std::string* written = nullptr) {
    std::vector<PlannedStep> seen;
    while (schedule.Next()) {
      seen.push_back({*schedule.Next(), schedule.NextAt()});
      const StepOutcome outcome = schedule.RunNext();
      if (outcome != StepOutcome::kNext && outcome != StepOutcome::kFinished) break;
      if (!written) continue;
      const std::string line = m_pty.Written();
      *written += line;
      if (!line.empty()) m_pty.Answer("\r\nOK\r\n");
    }
    return seen;
  }
  // Bytes that wait unread in the line's port.
  int Unread() const {
    int n = 0;
    ::ioctl(m_pty.Slave(), FIONREAD, &n);
    return n;
  }

  test::Pty m_pty;
  SilentReporter m_reporter;
  AppSettings m_settings;
  std::int16_t m_hangUpWait = 0;
  CommLine m_line;
  SendContext m_send;
};

TEST_F(SendScheduleTest, ThePlanIsTheMomentsTheSendKeeps) {
  struct Case {
    const char* name;
    Carrier carrier;
    std::int16_t modemSw;
    std::int16_t alert, off, alert2, off2, defaultOff;
    std::vector<long> expectedMs;
  };
  // clang-format off
  const Case cases[] = {
      {"defaults, NTT DoCoMo",      Carrier::kNttDocomo,   0, 18, 2, 18, 2, 10, {0, 3500, 21500, 33500}},
      {"Tele Message's own waits",  Carrier::kTeleMessage, 0, 30, 9, 5, 4, 10,  {0, 3500, 8500, 22500}},
      {"waits of 0",                Carrier::kNttDocomo,   0, 0, 0, 18, 2, 0,   {0, 3500, 3500, 3500}},
      {"a negative wait is none",   Carrier::kNttDocomo,   0, -5, 2, 18, 2, -9, {0, 3500, 3500, 3500}},
      // 9 code characters (*111213##), the alert and the off wait.
      {"non-split, NTT DoCoMo",     Carrier::kNttDocomo,   1, 18, 2, 18, 2, 10, {0, 3500, 3500 + 29000}},
      {"non-split, Tele Message",   Carrier::kTeleMessage, 1, 18, 2, 6, 3, 10,  {0, 3500, 3500 + 20000}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ModemSw = c.modemSw;
    m_settings.AlertTime = c.alert;
    m_settings.OffTime = c.off;
    m_settings.AlertTime2 = c.alert2;
    m_settings.OffTime2 = c.off2;
    m_settings.DefaultOffTime = c.defaultOff;
    m_send.Carrier = c.carrier;
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);

    const std::vector<PlannedStep> ran = RunAll(schedule);

    const std::vector<PlannedStep> plan =
        SendSchedule::Plan(m_settings, c.carrier, m_send.CodeString.size());
    EXPECT_EQ(ran, plan);
    std::vector<long> ms;
    for (const PlannedStep& step : plan) ms.push_back(static_cast<long>(step.at.count()));
    EXPECT_EQ(ms, c.expectedMs);
    EXPECT_EQ(plan.back().step, SendStep::kHangUp);
    EXPECT_EQ(plan.size() == 4, c.modemSw == 0);
    m_pty.Written();
  }
}

TEST_F(SendScheduleTest, AModemThatNeverAnsweredIsNotRead) {
  m_pty.Answer("ATZ2\r\n");  // it echoes, but gives no result code
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // prefix
  EXPECT_FALSE(schedule.Listening());
  ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // dial

  m_pty.Answer("\r\nBUSY\r\n");
  EXPECT_EQ(schedule.Listen(), std::nullopt);
  EXPECT_EQ(Unread(), 8) << "the schedule read a modem it does not listen to";
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNext);      // code
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kFinished);  // hang-up
  EXPECT_EQ(m_pty.Written(), "ATDP0312345678;\r\nATDT*111213##;\r\nATH0\r\n");
  EXPECT_TRUE(schedule.Heard().empty());
}

// Each failure a modem can answer, in words and as a number, with and
// without its echo, ends the send where it came.
TEST_F(SendScheduleTest, AFailureTheModemAnswersEndsTheSendBeforeTheNextStep) {
  struct Case {
    const char* name;
    const char* resetAnswer;
    SendStep afterStep;  // the step after which the modem answers
    const char* answer;
    ResultCode code;
  };
  // clang-format off
  const Case cases[] = {
      {"BUSY after the dial",               "\r\nOK\r\n",     SendStep::kDial,   "ATDP0312345678;\r\r\nBUSY\r\n", ResultCode::kBusy},
      {"7 (BUSY) from a numeric modem",     "0\r",            SendStep::kDial,   "7\r",                            ResultCode::kBusy},
      {"NO DIALTONE after the dial",        "ATZ2\r\r\nOK\r\n", SendStep::kDial, "\r\nNO DIALTONE\r\n",            ResultCode::kNoDialtone},
      {"NO ANSWER after the dial",          "\r\nOK\r\n",     SendStep::kDial,   "\r\nNO ANSWER\r\n",              ResultCode::kNoAnswer},
      {"ERROR to the prefix command",       "\r\nOK\r\n",     SendStep::kPrefix, "\r\nERROR\r\n",                  ResultCode::kError},
      {"NO CARRIER after the codes",        "\r\nOK\r\n",     SendStep::kCode,   "\r\nNO CARRIER\r\n",             ResultCode::kNoCarrier},
      {"3 (NO CARRIER) after the codes",    "0\r",            SendStep::kCode,   "3\r",                            ResultCode::kNoCarrier},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ExtCommand = "ATX4";
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer(c.resetAnswer);
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
    for (;;) {
      const SendStep step = *schedule.Next();
      ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
      if (step == c.afterStep) break;
      m_pty.Answer("\r\nOK\r\n");  // the result of the step's line
    }
    EXPECT_TRUE(schedule.Listening());
    m_pty.Written();
    // The OKs to the lines before and a RING are no failures; the failure is.
    m_pty.Answer("\r\nRING\r\n");
    EXPECT_EQ(schedule.Listen(), std::nullopt);
    m_pty.Answer(c.answer);

    // Whether the driver looks in its poll or the next step is due: the step
    // does not go out.
    EXPECT_EQ(schedule.RunNext(), StepOutcome::kModemFailed);
    EXPECT_EQ(m_pty.Written(), "");
    EXPECT_EQ(schedule.Listen(), c.code);
    ASSERT_TRUE(schedule.Failure());
    EXPECT_EQ(schedule.Failure()->answer.code, c.code);
    EXPECT_EQ(schedule.Failure()->after, c.afterStep);
    EXPECT_EQ(schedule.Next(), std::nullopt);
    // After the codes, their tones may have gone out before the failure.
    EXPECT_EQ(schedule.PossiblySent(), c.afterStep == SendStep::kCode);
    schedule.Abort();
    EXPECT_EQ(m_pty.Written(), "ATH0\r\n");
  }
}

TEST_F(SendScheduleTest, WhatTheModemSaidBeforeTheSendIsOldNews) {
  // The answers of the last send's hang-up, still in the port.
  m_pty.Answer("\r\nOK\r\n\r\nNO CARRIER\r\n");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  std::string written;
  const std::vector<PlannedStep> ran = RunAll(schedule, &written);
  EXPECT_TRUE(schedule.Listening());
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_EQ(schedule.Failure(), std::nullopt);
  EXPECT_EQ(written, "ATDP0312345678;\r\nATDT*111213##;\r\nATH0\r\n");
}

TEST_F(SendScheduleTest, TheAnswersOfASendAreKeptWithTheStepTheyFollowed) {
  m_settings.ExtCommand = "ATE1";
  m_pty.Answer("\r\nOK\r\n");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  schedule.RunNext();
  m_pty.Answer("ATE1\r\r\nOK\r\n");
  schedule.RunNext();
  m_pty.Answer("ATDP0312345678;\r\r\nOK\r\n");
  schedule.RunNext();
  EXPECT_EQ(schedule.Listen(), std::nullopt);
  const std::vector<HeardAnswer>& heard = schedule.Heard();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].answer.kind, ModemAnswer::Kind::kEcho);
  EXPECT_EQ(heard[0].after, SendStep::kPrefix);
  EXPECT_EQ(heard[1].answer.code, ResultCode::kOk);
  EXPECT_EQ(heard[2].answer.text, "ATDP0312345678;");
  EXPECT_EQ(heard[3].after, SendStep::kDial);
}

// ATQ1 in the prefix command silences a modem that answered its reset: it
// is silent from the dial on, and what it says then is not read. The window
// sends to it on the timers; a sender that needs the answers stops there.
TEST_F(SendScheduleTest, AModemThatStopsAnsweringAfterItsResetIsSilentFromTheDial) {
  struct Case {
    const char* name;
    SilentModem silent;
    const char* prefixAnswer;
    StepOutcome dial;
    bool listening;
    const char* written;  // after the prefix
  };
  // clang-format off
  const Case cases[] = {
      {"silenced, sent on the timers", SilentModem::kSendOnTimers, "ATQ1\r\n",
       StepOutcome::kNext, false, "ATDP0312345678;\r\n"},
      {"silenced, stopped", SilentModem::kStop, "ATQ1\r\n", StepOutcome::kModemSilent, false, ""},
      {"answered, listened to", SilentModem::kStop, "ATQ1\r\r\nOK\r\n", StepOutcome::kNext,
       true, "ATDP0312345678;\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ExtCommand = "ATQ1";
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer("\r\nOK\r\n");
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter, c.silent);
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
    EXPECT_TRUE(schedule.Listening());
    m_pty.Written();
    m_pty.Answer(c.prefixAnswer);

    EXPECT_EQ(schedule.RunNext(), c.dial);
    EXPECT_EQ(schedule.Listening(), c.listening);
    EXPECT_EQ(m_pty.Written(), c.written);
    if (c.dial != StepOutcome::kNext) {
      EXPECT_EQ(schedule.Next(), std::nullopt);
      continue;
    }
    m_pty.Answer("\r\nBUSY\r\n");
    EXPECT_EQ(schedule.Listen(), c.listening ? std::optional(ResultCode::kBusy) : std::nullopt);
    if (!c.listening) {
      EXPECT_EQ(Unread(), 8) << "the schedule read a modem it does not listen to";
    }
  }
}

// The codes end a dial that has not finished (any byte does), so they wait
// for its result; a dial whose commas last the alert wait or longer cannot
// have finished.
TEST_F(SendScheduleTest, TheCodesGoOutOnlyAfterTheDialsResult) {
  struct Case {
    const char* name;
    const char* extension;  // dialled first, CKExtension 1
    const char* dialAnswer;
    StepOutcome code;
  };
  // clang-format off
  const Case cases[] = {
      {"answered",                          "",    "ATDP0312345678;\r\r\nOK\r\n", StepOutcome::kNext},
      {"a numeric OK",                      "",    "0\r",                             StepOutcome::kNext},
      {"only the echo",                     "",    "ATDP0312345678;\r\n",           StepOutcome::kDialUnanswered},
      {"nothing, 4 s of commas, 3 s alert", "0,,", "",                               StepOutcome::kDialUnfinished},
      {"nothing, 2 s of commas, 3 s alert", "0,",  "",                               StepOutcome::kDialUnanswered},
  };
  // clang-format on
  m_settings.AlertTime = 3;
  m_settings.CKExtension = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.Extension = c.extension;
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer("\r\nOK\r\n");
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // prefix: nothing to write
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // dial
    m_pty.Written();
    m_pty.Answer(c.dialAnswer);

    EXPECT_EQ(schedule.RunNext(), c.code);
    if (c.code == StepOutcome::kNext) {
      EXPECT_EQ(m_pty.Written(), "ATDT*111213##;\r\n");
      continue;
    }
    EXPECT_EQ(m_pty.Written(), "") << "codes into a dial without its result";
    EXPECT_EQ(schedule.Next(), std::nullopt);
    EXPECT_FALSE(schedule.PossiblySent());
    schedule.Abort();
    EXPECT_EQ(m_pty.Written(), "ATH0\r\n");
  }
}

// The hang-up waits for the codes' result, kResultWait past its moment at
// most; the page is sent only when the modem confirmed the codes.
TEST_F(SendScheduleTest, TheHangUpWaitsForTheCodesResult) {
  struct Case {
    const char* name;
    std::int16_t modemSw;
    const char* beforeHangUp;  // answered before the hang-up's moment
    const char* whileHeld;     // answered while it waits; empty: nothing
    StepOutcome end;
  };
  // clang-format off
  const Case cases[] = {
      {"confirmed in time",             0, "\r\nOK\r\n", "",            StepOutcome::kFinished},
      {"confirmed while held",          0, "",             "\r\nOK\r\n", StepOutcome::kFinished},
      {"never confirmed",               0, "",             "",            StepOutcome::kPossiblySent},
      {"non-split, confirmed",          1, "\r\nOK\r\n", "",            StepOutcome::kFinished},
      {"non-split, never confirmed",    1, "",             "",            StepOutcome::kPossiblySent},
      // Once the codes are confirmed, what the call does next takes nothing back.
      {"NO CARRIER after the confirmation", 0, "\r\nOK\r\n\r\nNO CARRIER\r\n", "",
       StepOutcome::kFinished},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ModemSw = c.modemSw;
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer("\r\nOK\r\n");
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // prefix
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // dial
    if (c.modemSw == 0) {
      m_pty.Answer("\r\nOK\r\n");
      ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);  // code
    }
    EXPECT_TRUE(schedule.CodesOut());
    m_pty.Written();
    if (*c.beforeHangUp) m_pty.Answer(c.beforeHangUp);
    const std::chrono::milliseconds planned = schedule.NextAt();

    StepOutcome outcome = schedule.RunNext();
    if (!*c.beforeHangUp) {
      ASSERT_EQ(outcome, StepOutcome::kHeld);
      EXPECT_EQ(schedule.NextAt(), planned + SendSchedule::kResultWait);
      EXPECT_EQ(m_pty.Written(), "");
      EXPECT_FALSE(schedule.HeldStepDue());
      if (*c.whileHeld) {
        m_pty.Answer(c.whileHeld);
        EXPECT_EQ(schedule.Listen(), std::nullopt);
        EXPECT_TRUE(schedule.HeldStepDue());
      }
      outcome = schedule.RunNext();  // due early, or at the held moment
    }
    EXPECT_EQ(outcome, c.end);
    EXPECT_EQ(m_pty.Written(), "ATH0\r\n");
    EXPECT_EQ(schedule.CodesConfirmed(), c.end == StepOutcome::kFinished);
  }
}

// A failure to the codes may have come after their tones: possibly sent. To
// a non-split dial it says that the call failed before them.
TEST_F(SendScheduleTest, AFailureAfterTheCodesLeavesThemPossiblySent) {
  for (const std::int16_t modemSw : {std::int16_t{0}, std::int16_t{1}}) {
    SCOPED_TRACE(modemSw);
    m_settings.ModemSw = modemSw;
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer("\r\nOK\r\n");
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
    ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
    if (modemSw == 0) {
      m_pty.Answer("\r\nOK\r\n");
      ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
    }
    m_pty.Answer(modemSw == 0 ? "\r\nNO CARRIER\r\n" : "\r\nBUSY\r\n");
    EXPECT_EQ(schedule.RunNext(), StepOutcome::kModemFailed);
    EXPECT_EQ(schedule.PossiblySent(), modemSw == 0);
    schedule.Abort();
    m_pty.Written();
  }
}

// Sent blind, the codes count as gone out once the line took the hang-up
// too; a line that failed after them may have let them through.
TEST_F(SendScheduleTest, ABlindSendWhoseHangUpCannotBeWrittenIsPossiblySent) {
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
  ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
  ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
  EXPECT_FALSE(schedule.Listening());
  m_pty.CloseMaster();  // the modem goes away
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kPossiblySent);
}

TEST_F(SendScheduleTest, AMessageWithoutCodeIsNeverDialled) {
  m_send.MessageText = test::Sj("ｱ漢");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNext);
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNotDialled);
  EXPECT_EQ(schedule.Next(), std::nullopt);
  EXPECT_EQ(m_pty.Written(), "");
}

}  // namespace
}  // namespace beepline
