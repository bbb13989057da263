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

// Serves as reporter to both the line and the schedule, so that neither needs a message box; a
// report only raises a count.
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

// Each test gets a line already opened on a pty, and a send whose message ｱｲｳ encodes to *111213##
// for NTT DoCoMo. The tests change m_settings and m_send before they build their schedule.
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
    // Written() hands over what has arrived since it was last called, so this also clears the
    // reset command away; later checks see only what the schedule sent.
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
  }

  // Runs every step, noting the moment each was due at.
  std::vector<PlannedStep> RunAll(SendSchedule& schedule) {
    std::vector<PlannedStep> seen;
    // Next() and NextAt() are read before RunNext(), which moves the schedule on. A step that
    // fails or does not dial is therefore still in the list, as its last entry.
    while (schedule.Next()) {
      seen.push_back({*schedule.Next(), schedule.NextAt()});
      const StepOutcome outcome = schedule.RunNext();
      if (outcome != StepOutcome::kNext && outcome != StepOutcome::kFinished) break;
    }
    return seen;
  }
  // Bytes that wait unread in the line's port.
  int Unread() const {
    // FIONREAD counts the waiting bytes without taking them, so a test can tell whether the
    // schedule has read the port.
    int n = 0;
    ::ioctl(m_pty.Slave(), FIONREAD, &n);
    return n;
  }

  // The order matters: m_line is constructed with the pty, the reporter, the settings and the
  // hang-up wait, so they are declared before it and destroyed after it.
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
    // Moments from the start of the send. With the defaults the dial is at 3500, the codes 18 s
    // later at 21500, and the hang-up 2 + 10 s after that at 33500. The off wait and the default
    // off wait are added before a negative value is cut to none: 2 - 9 gives 0 s, not 2 s.
    // Non-split for Tele Message is 11 code characters + 6 + 3 = 20 s after the dial.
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

    // Plan() needs the length of the code string, which the run has just filled in for this
    // carrier; asked before the run, it would get the length left by the previous case.
    const std::vector<PlannedStep> plan =
        SendSchedule::Plan(m_settings, c.carrier, m_send.CodeString.size());
    EXPECT_EQ(ran, plan);
    std::vector<long> ms;
    for (const PlannedStep& step : plan) ms.push_back(static_cast<long>(step.at.count()));
    EXPECT_EQ(ms, c.expectedMs);
    EXPECT_EQ(plan.back().step, SendStep::kHangUp);
    // Split sending has four steps: prefix, dial, code and hang-up. Non-split sending puts the
    // codes in the dial line and so has three.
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
  // The 8 bytes are exactly "\r\nBUSY\r\n". The echo of the reset is no longer among them, so the
  // first step did read the port once to find out whether the modem answers.
  EXPECT_EQ(Unread(), 8) << "the schedule read a modem it does not listen to";
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNext);      // code
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kFinished);  // hang-up
  // ExtCommand is empty here, so the prefix step writes nothing and the dial line comes first.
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
    // Opening again resets the modem anew for each case; the answer put in the port next, in words
    // or as a number, is what makes the schedule listen.
    ASSERT_EQ(m_line.Open(), 1);
    m_pty.Answer(c.resetAnswer);
    SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
    for (;;) {
      const SendStep step = *schedule.Next();
      ASSERT_EQ(schedule.RunNext(), StepOutcome::kNext);
      // Stops with afterStep done and the following step still due, which is the step the failure
      // has to hold back.
      if (step == c.afterStep) break;
    }
    EXPECT_TRUE(schedule.Listening());
    m_pty.Written();
    // An OK and a RING are no failures; the failure is.
    m_pty.Answer("\r\nOK\r\n\r\nRING\r\n");
    // This call also takes the OK and the RING out of the port, so the next answer is judged
    // alone.
    EXPECT_EQ(schedule.Listen(), std::nullopt);
    m_pty.Answer(c.answer);

    // Whether the driver looks in its poll or the next step is due: the step
    // does not go out.
    EXPECT_EQ(schedule.RunNext(), StepOutcome::kModemFailed);
    // The failure itself writes nothing, not even a hang-up. Next() is empty from then on, and it
    // is left to the caller to hang up with Abort(), as checked below.
    EXPECT_EQ(m_pty.Written(), "");
    // The failure was already found by RunNext(); asking again still gives its code, so a driver
    // that polls late does not miss it.
    EXPECT_EQ(schedule.Listen(), c.code);
    ASSERT_TRUE(schedule.Failure());
    EXPECT_EQ(schedule.Failure()->answer.code, c.code);
    EXPECT_EQ(schedule.Failure()->after, c.afterStep);
    EXPECT_EQ(schedule.Next(), std::nullopt);
    schedule.Abort();
    EXPECT_EQ(m_pty.Written(), "ATH0\r\n");
  }
}

TEST_F(SendScheduleTest, WhatTheModemSaidBeforeTheSendIsOldNews) {
  // The answers of the last send's hang-up, still in the port.
  m_pty.Answer("\r\nOK\r\n\r\nNO CARRIER\r\n");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  const std::vector<PlannedStep> ran = RunAll(schedule);
  // The same old bytes count in one way and not in another: their OK shows that the modem gives
  // result codes, while their NO CARRIER must not end a send that has not yet begun.
  EXPECT_TRUE(schedule.Listening());
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_EQ(schedule.Failure(), std::nullopt);
  EXPECT_EQ(m_pty.Written(), "ATDP0312345678;\r\nATDT*111213##;\r\nATH0\r\n");
}

TEST_F(SendScheduleTest, TheAnswersOfASendAreKeptWithTheStepTheyFollowed) {
  m_settings.ExtCommand = "ATE1";
  m_pty.Answer("\r\nOK\r\n");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  schedule.RunNext();
  m_pty.Answer("ATE1\r\r\nOK\r\n");
  // The dial step first collects what came in since the prefix step and files it under kPrefix,
  // then dials. The code step does the same for the answers to the dial.
  schedule.RunNext();
  m_pty.Answer("ATDP0312345678;\r\r\nOK\r\n");
  schedule.RunNext();
  EXPECT_EQ(schedule.Listen(), std::nullopt);
  const std::vector<HeardAnswer>& heard = schedule.Heard();
  // Two echoes and two OKs. The OK to the reset is not kept, since it came before the first step.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].answer.kind, ModemAnswer::Kind::kEcho);
  EXPECT_EQ(heard[0].after, SendStep::kPrefix);
  EXPECT_EQ(heard[1].answer.code, ResultCode::kOk);
  EXPECT_EQ(heard[2].answer.text, "ATDP0312345678;");
  EXPECT_EQ(heard[3].after, SendStep::kDial);
}

TEST_F(SendScheduleTest, AMessageWithoutCodeIsNeverDialled) {
  m_send.MessageText = test::Sj("ｱ漢");
  SendSchedule schedule(m_settings, m_send, m_line, m_hangUpWait, m_reporter);
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNext);
  // The message is encoded in the dial step before anything is written. 漢 has no code, so the step
  // gives up with the line untouched, and no hang-up is needed or sent.
  EXPECT_EQ(schedule.RunNext(), StepOutcome::kNotDialled);
  EXPECT_EQ(schedule.Next(), std::nullopt);
  EXPECT_EQ(m_pty.Written(), "");
}

}  // namespace
}  // namespace beepline
