#include "send/send_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "modem/dialogs/line_messages.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/send_resources.h"
#include "session/settings_store.h"
#include "support/pty.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using State = CSendSequenceDlg::State;
using window::kIdCancel;
using window::kIdOk;
using window::MessageKind;

constexpr const char* kLineError = "エラーです。\n回線を初期化できません。";
constexpr const char* kNoTimer = "ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。";
constexpr const char* kUnsendable = "送信できない文字がメッセージに含まれます。";
constexpr const char* kOverLimit = "文字数がオーバーしています。";

constexpr const char* kNumber = "0312345678";
constexpr const char* kMessage = "ｱｲｳ";
// What the encoder makes of kMessage with the default pager settings.
constexpr const char* kNttCode = "*111213##";
constexpr const char* kTeleCode = "*2*2111213#";
// Default dialling is pulse; the code line is always tone.
constexpr const char* kDialLine = "ATDP0312345678;\r\n";
constexpr const char* kHangUpLine = "ATH0\r\n";

// What arrived at the modem's end of the line, and when (virtual ms since
// the dialog was opened).
using Writes = std::vector<std::pair<std::int64_t, std::string>>;
// The status line each time it changed, in UTF-8.
using Statuses = std::vector<std::pair<std::int64_t, std::string>>;

std::string CodeLine(const std::string& code) { return "ATDT" + code + ";\r\n"; }

AppSettings Defaults() {
  AppSettings settings;
  Load(profile::IniDocument(), settings);
  return settings;
}

// The current send as the composer leaves it: kNumber, utf8Message, NTT DoCoMo.
SendContext SendOf(const char* utf8Message) {
  SendContext send;
  send.PagerNumber = kNumber;
  send.MessageText = test::Sj(utf8Message);
  send.NttGroup = NttPagerGroup::kBusiness;
  send.TeleMode = TeleDisplayMode::kNormal;
  return send;
}

struct Observation {
  headless::HeadlessBackend& backend;
  test::Pty& pty;
  Writes writes;
  Statuses statuses;
};

// The dialog under test, watched from outside: after each of its event
// handlers it notes the bytes that reached the pty and the status line.
class ObservedSequence : public CSendSequenceDlg {
 public:
  ObservedSequence(const AppSettings& settings, SendContext& send, CommLine& line,
                   const std::int16_t& hangUpWait, Observation& seen)
      : CSendSequenceDlg(settings, send, line, hangUpWait), m_seen(seen) {}

  bool OnCreate() override {
    const bool created = CSendSequenceDlg::OnCreate();
    Note();
    return created;
  }
  void OnInit() override {
    CSendSequenceDlg::OnInit();
    Note();
  }
  void OnTimer(int id) override {
    CSendSequenceDlg::OnTimer(id);
    Note();
  }
  void OnCancel() override {
    CSendSequenceDlg::OnCancel();
    Note();
  }

 private:
  void Note() {
    const std::int64_t now = m_seen.backend.NowMs();
    if (m_seen.pty.Master() >= 0) {
      if (std::string bytes = m_seen.pty.Written(); !bytes.empty()) {
        m_seen.writes.emplace_back(now, std::move(bytes));
      }
    }
    if (!IsCreated()) return;
    const std::string status = test::U8(GetText(res::kIdcSendStatus));
    if (m_seen.statuses.empty() || m_seen.statuses.back().second != status) {
      m_seen.statuses.emplace_back(now, status);
    }
  }

  Observation& m_seen;
};

constexpr window::DialogTemplate kHandTemplate{9001, window::WindowKind::kPopup, "", 10, 10};

// The user's hand on a clock: runs each action at its virtual time.
class TimedHand : public window::Window {
 public:
  TimedHand() : window::Window(kHandTemplate) { Create(); }
  ~TimedHand() override { Destroy(); }

  void At(std::int64_t ms, std::function<void()> action) {
    const int id = static_cast<int>(m_actions.size()) + 1;
    m_actions[id] = std::move(action);
    SetTimer(id, static_cast<int>(ms));
  }
  void OnTimer(int id) override {
    KillTimer(id);
    m_actions[id]();
  }

 private:
  std::map<int, std::function<void()>> m_actions;
};

class SendSequenceTest : public testing::Test {
 protected:
  SendSequenceTest()
      : m_settings(Defaults()),
        m_line(m_settings, m_hangUpWait, m_lineMessages, m_pty.PortsWithPtyAt(0)),
        m_send(SendOf(kMessage)) {}

  void SetUp() override {
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
  }

  // Opens the dialog on line; plan schedules what the user does meanwhile.
  int Run(CommLine& line, const std::function<void(TimedHand&, CSendSequenceDlg&)>& plan = {}) {
    TimedHand hand;
    ObservedSequence dialog(m_settings, m_send, line, m_hangUpWait, m_seen);
    if (plan) plan(hand, dialog);
    const int result = dialog.DoModal();
    m_finalState = dialog.GetState();
    m_finalFailure = dialog.ModemFailure();
    m_finalTrouble = dialog.GetTrouble();
    return result;
  }
  int Run() { return Run(m_line); }

  // Nothing may reach the modem once the dialog is gone, however long one waits.
  void ExpectSilenceAfterwards() {
    m_backend.Advance(10 * 60 * 1000);
    EXPECT_EQ(m_pty.Written(), "");
  }

  headless::HeadlessBackend m_backend;
  test::Pty m_pty;
  AppSettings m_settings;
  std::int16_t m_hangUpWait = 0;
  LineMessageBoxes m_lineMessages;
  CommLine m_line;
  SendContext m_send;
  Observation m_seen{m_backend, m_pty, {}, {}};
  State m_finalState = State::kStarting;
  std::optional<HeardAnswer> m_finalFailure;
  CSendSequenceDlg::Trouble m_finalTrouble = CSendSequenceDlg::Trouble::kNone;
};

TEST_F(SendSequenceTest, DefaultSettingsWriteAtTheFourMomentsOfASend) {
  m_settings.ExtCommand = "AT&F&C1";

  EXPECT_EQ(Run(), kIdOk);

  EXPECT_EQ(m_seen.writes, (Writes{{0, "AT&F&C1\r\n"},
                                   {3500, kDialLine},
                                   {21500, CodeLine(kNttCode)},
                                   {33500, kHangUpLine}}));
  EXPECT_EQ(m_seen.statuses, (Statuses{{0, "初期化中"},
                                       {3500, "ダイヤル中"},
                                       {21500, "メッセージ送信中"},
                                       {33500, "切断処理中"}}));
  EXPECT_EQ(m_send.CodeString, kNttCode);
  EXPECT_EQ(m_hangUpWait, 12);
  EXPECT_EQ(m_finalState, State::kEnded);
  ExpectSilenceAfterwards();
}

// On a busy machine every tick comes a little late. Each step keeps to its
// moment from the start all the same: the lateness of one step never moves
// the next one.
TEST_F(SendSequenceTest, LateTicksNeverAddUp) {
  struct Case {
    const char* name;
    std::int16_t modemSw;
    Writes expected;
  };
  const Case cases[] = {
      {"split sending", 0, {{3501, kDialLine}, {21501, CodeLine(kNttCode)}, {33501, kHangUpLine}}},
      {"non-split sending",
       1,
       {{3501, "ATDP0312345678,,,,,,,,,,DT*111213##;\r\n"},
        {3500 + (9 + 18 + 2) * 1000 + 1, kHangUpLine}}},
  };
  m_backend.DelayTimerTicks(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ModemSw = c.modemSw;
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    EXPECT_EQ(Run(), kIdOk);

    for (auto& [at, bytes] : m_seen.writes) at -= start;
    EXPECT_EQ(m_seen.writes, c.expected);
  }
}

TEST_F(SendSequenceTest, EachCarrierWaitsItsOwnAlertAndOffTimes) {
  struct Waits {
    std::int16_t alert, off, alert2, off2, defaultOff;
  };
  struct Case {
    const char* name;
    Carrier carrier;
    Waits waits;
    Writes expected;
  };
  const Case cases[] = {
      {"NTT DoCoMo: AlertTime, then OffTime + DefaultOffTime",
       Carrier::kNttDocomo,
       {.alert = 7, .off = 1, .alert2 = 30, .off2 = 9, .defaultOff = 10},
       {{3500, kDialLine}, {10500, CodeLine(kNttCode)}, {21500, kHangUpLine}}},
      {"Tele Message: AlertTime2, then OffTime2 + DefaultOffTime",
       Carrier::kTeleMessage,
       {.alert = 30, .off = 9, .alert2 = 5, .off2 = 4, .defaultOff = 10},
       {{3500, kDialLine}, {8500, CodeLine(kTeleCode)}, {22500, kHangUpLine}}},
      {"AlertTime 120 waits the whole two minutes",
       Carrier::kNttDocomo,
       {.alert = 120, .off = 2, .alert2 = 18, .off2 = 2, .defaultOff = 10},
       {{3500, kDialLine}, {123500, CodeLine(kNttCode)}, {135500, kHangUpLine}}},
      // The test backend runs a 0 ms timer 1 ms later, its next turn.
      {"waits of 0 s run at the next turn of the loop",
       Carrier::kNttDocomo,
       {.alert = 0, .off = 0, .alert2 = 18, .off2 = 2, .defaultOff = 0},
       {{3500, kDialLine}, {3501, CodeLine(kNttCode)}, {3502, kHangUpLine}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.AlertTime = c.waits.alert;
    m_settings.OffTime = c.waits.off;
    m_settings.AlertTime2 = c.waits.alert2;
    m_settings.OffTime2 = c.waits.off2;
    m_settings.DefaultOffTime = c.waits.defaultOff;
    m_send.Carrier = c.carrier;
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    EXPECT_EQ(Run(), kIdOk);

    for (auto& [at, bytes] : m_seen.writes) at -= start;
    EXPECT_EQ(m_seen.writes, c.expected);
  }
}

TEST_F(SendSequenceTest, NonSplitSendingDialsWithTheCodesAndHangsUpAfterLengthAlertAndOff) {
  m_settings.ModemSw = 1;
  struct Case {
    const char* name;
    Carrier carrier;
    const char* dialLine;
    std::int64_t hangUpAtMs;
  };
  // 3.5 s, then a second per code character, the alert wait and the off
  // wait; DefaultOffTime (10) plays no part.
  const Case cases[] = {
      {"NTT DoCoMo: AlertTime 18, OffTime 2", Carrier::kNttDocomo,
       "ATDP0312345678,,,,,,,,,,DT*111213##;\r\n", 3500 + (9 + 18 + 2) * 1000},
      {"Tele Message: AlertTime2 6, OffTime2 3", Carrier::kTeleMessage,
       "ATDP0312345678,,,,DT*2*2111213#;\r\n", 3500 + (11 + 6 + 3) * 1000},
  };
  m_settings.AlertTime2 = 6;
  m_settings.OffTime2 = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_send.Carrier = c.carrier;
    m_seen.writes.clear();
    m_seen.statuses.clear();
    const std::int64_t start = m_backend.NowMs();

    EXPECT_EQ(Run(), kIdOk);

    for (auto& [at, bytes] : m_seen.writes) at -= start;
    for (auto& [at, text] : m_seen.statuses) at -= start;
    EXPECT_EQ(m_seen.writes, (Writes{{3500, c.dialLine}, {c.hangUpAtMs, kHangUpLine}}));
    // No message step: the status says dialling until the end.
    EXPECT_EQ(m_seen.statuses,
              (Statuses{{0, "初期化中"}, {3500, "ダイヤル中"}, {c.hangUpAtMs, "切断処理中"}}));
  }
}

TEST_F(SendSequenceTest, CancelAndEscHangUpInEveryStep) {
  enum class Key { kCancelButton, kEsc, kEnter };
  struct Case {
    const char* name;
    std::int16_t modemSw;
    Key key;
    std::int64_t atMs;
    int result;
    Writes expected;
  };
  // clang-format off
  const Case cases[] = {
      {"Cancel while initialising, nothing dialled yet", 0, Key::kCancelButton, 2000, kIdCancel,
       {{2000, kHangUpLine}}},
      {"Esc while initialising", 0, Key::kEsc, 100, kIdCancel,
       {{100, kHangUpLine}}},
      {"Cancel while dialling", 0, Key::kCancelButton, 10000, kIdCancel,
       {{3500, kDialLine}, {10000, kHangUpLine}}},
      {"Esc while sending the message", 0, Key::kEsc, 30000, kIdCancel,
       {{3500, kDialLine}, {21500, CodeLine(kNttCode)}, {30000, kHangUpLine}}},
      {"Cancel while dialling, non-split", 1, Key::kCancelButton, 30000, kIdCancel,
       {{3500, "ATDP0312345678,,,,,,,,,,DT*111213##;\r\n"}, {30000, kHangUpLine}}},
      // Never OK: the focused Cancel button takes Enter, as on the original platform.
      {"Enter presses the focused Cancel button", 0, Key::kEnter, 5000, kIdCancel,
       {{3500, kDialLine}, {5000, kHangUpLine}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ModemSw = c.modemSw;
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    const int result = Run(m_line, [&](TimedHand& hand, CSendSequenceDlg& dialog) {
      hand.At(c.atMs, [&dialog, key = c.key] {
        if (key == Key::kCancelButton) headless::Click(dialog, kIdCancel);
        if (key == Key::kEsc) headless::Escape(dialog);
        if (key == Key::kEnter) headless::Enter(dialog);
      });
    });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_finalState, State::kEnded);
    for (auto& [at, bytes] : m_seen.writes) at -= start;
    EXPECT_EQ(m_seen.writes, c.expected);
    ExpectSilenceAfterwards();
  }
}

// A modem that answered its reset talks: what it answers during the send
// is listened to, and a failure ends the send at once. The road of a send
// tells the user (see the composer's and the reservation's tests).
TEST_F(SendSequenceTest, AFailureTheModemAnswersHangsUpAtOnceAndSaysSo) {
  using Trouble = CSendSequenceDlg::Trouble;
  struct Case {
    const char* name;
    const char* extCommand;
    const char* resetAnswer;
    std::int64_t answerAtMs;
    const char* answer;
    ResultCode code;
    std::optional<SendStep> after;
    Writes before;  // what went out before the hang-up
    Trouble trouble = Trouble::kModemFailed;
  };
  // clang-format off
  const Case cases[] = {
      {"BUSY while dialling", "", "ATZ2\r\r\nOK\r\n", 5000, "\r\nBUSY\r\n",
       ResultCode::kBusy, SendStep::kDial, {{3500, kDialLine}}},
      {"a numeric modem's 6 (NO DIALTONE)", "", "0\r", 4000, "6\r",
       ResultCode::kNoDialtone, SendStep::kDial, {{3500, kDialLine}}},
      {"ERROR to the prefix command: nothing dialled", "ATX9", "\r\nOK\r\n", 1000, "\r\nERROR\r\n",
       ResultCode::kError, SendStep::kPrefix, {{0, "ATX9\r\n"}}},
      // The dial's OK at 4 s; the codes went out, and then the call failed
      // before the modem confirmed them: possibly sent.
      {"NO CARRIER while waiting to hang up", "", "\r\nOK\r\n", 25000, "\r\nNO CARRIER\r\n",
       ResultCode::kNoCarrier, SendStep::kCode, {{3500, kDialLine}, {21500, CodeLine(kNttCode)}},
       Trouble::kPossiblySent},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ExtCommand = c.extCommand;
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
    m_pty.Answer(c.resetAnswer);
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    // Nothing is shown by the dialog itself: an unexpected box fails the test.
    const int result = Run(m_line, [&](TimedHand& hand, CSendSequenceDlg&) {
      if (c.after == SendStep::kCode) hand.At(4000, [this] { m_pty.Answer("\r\nOK\r\n"); });
      hand.At(c.answerAtMs, [this, &c] { m_pty.Answer(c.answer); });
    });

    EXPECT_EQ(result, kIdCancel);
    EXPECT_EQ(m_finalTrouble, c.trouble);
    ASSERT_TRUE(m_finalFailure);
    EXPECT_EQ(m_finalFailure->answer.code, c.code);
    EXPECT_EQ(m_finalFailure->after, c.after);
    for (auto& [at, bytes] : m_seen.writes) at -= start;
    ASSERT_EQ(m_seen.writes.size(), c.before.size() + 1);
    EXPECT_EQ(Writes(m_seen.writes.begin(), m_seen.writes.end() - 1), c.before);
    // At the next look at the answers, a tenth of a second at most.
    EXPECT_EQ(m_seen.writes.back().second, kHangUpLine);
    EXPECT_GE(m_seen.writes.back().first, c.answerAtMs);
    EXPECT_LE(m_seen.writes.back().first, c.answerAtMs + 100);
    ExpectSilenceAfterwards();
  }
}

// A modem that gave no result code to its reset (none, or only its echo)
// is sent to as it always was: fixed waits, nothing read.
TEST_F(SendSequenceTest, AModemThatNeverAnsweredIsSentToOnTheTimersAlone) {
  for (const char* reset : {"", "ATZ2\r\n"}) {
    SCOPED_TRACE(reset);
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
    if (*reset) m_pty.Answer(reset);
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    const int result = Run(m_line, [this](TimedHand& hand, CSendSequenceDlg&) {
      hand.At(5000, [this] { m_pty.Answer("\r\nBUSY\r\n"); });
    });

    EXPECT_EQ(result, kIdOk);
    EXPECT_FALSE(m_finalFailure);
    for (auto& [at, bytes] : m_seen.writes) at -= start;
    EXPECT_EQ(m_seen.writes,
              (Writes{{3500, kDialLine}, {21500, CodeLine(kNttCode)}, {33500, kHangUpLine}}));
  }
}

// A modem that answered its reset but not the prefix command (ATQ1
// silences it) cannot tell a busy line from a page that went out: it is
// sent to as one that never answered.
TEST_F(SendSequenceTest, AModemThatItsPrefixSilencedIsSentToOnTheTimersAlone) {
  m_settings.ExtCommand = "ATQ1";
  m_pty.Answer("\r\nOK\r\n");
  const int result = Run(m_line, [this](TimedHand& hand, CSendSequenceDlg&) {
    hand.At(100, [this] { m_pty.Answer("ATQ1\r\n"); });  // its echo, no result
    hand.At(5000, [this] { m_pty.Answer("\r\nBUSY\r\n"); });
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_FALSE(m_finalFailure);
  EXPECT_EQ(
      m_seen.writes,
      (Writes{
          {0, "ATQ1\r\n"}, {3500, kDialLine}, {21500, CodeLine(kNttCode)}, {33500, kHangUpLine}}));
}

// A modem that talks: the codes wait for the dial's result, and the
// hang-up for theirs, five seconds past its moment at most. Here the
// waits after the codes are 0.
TEST_F(SendSequenceTest, EachLineWaitsForTheResultOfTheOneBefore) {
  using Trouble = CSendSequenceDlg::Trouble;
  struct Answer {
    std::int64_t atMs;
    const char* text;
  };
  struct Case {
    const char* name;
    const char* extension;  // dialled before the number
    std::vector<Answer> answers;
    int result;
    Trouble trouble;
    Writes writes;
  };
  const std::string dialWithPrefix = "ATDP0,0312345678;\r\n";
  // clang-format off
  const Case cases[] = {
      {"the codes' result half a second late: the hang-up follows it", "",
       {{4000, "\r\nOK\r\n"}, {22000, "\r\nOK\r\n"}}, kIdOk, Trouble::kNone,
       {{3500, kDialLine}, {21500, CodeLine(kNttCode)}, {22000, kHangUpLine}}},
      {"no result to the codes: hung up five seconds on, possibly sent", "",
       {{4000, "\r\nOK\r\n"}}, kIdCancel, Trouble::kPossiblySent,
       {{3500, kDialLine}, {21500, CodeLine(kNttCode)}, {26500, kHangUpLine}}},
      {"no result to the dial: no codes", "",
       {}, kIdCancel, Trouble::kDialUnanswered,
       {{3500, kDialLine}, {21500, kHangUpLine}}},
      {"a dial whose pause outlasts the alert wait", "0,",
       {}, kIdCancel, Trouble::kDialUnfinished,
       {{3500, dialWithPrefix}, {21500, kHangUpLine}}},
  };
  // clang-format on
  m_settings.OffTime = 0;
  m_settings.DefaultOffTime = 0;
  m_settings.CKExtension = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.Extension = c.extension;
    // The comma takes 20 s (S8=20), the alert wait 18 s.
    m_settings.ExtCommand = *c.extension ? "ATS8=20" : "";
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
    m_pty.Answer("\r\nOK\r\n");
    m_seen.writes.clear();
    const std::int64_t start = m_backend.NowMs();

    const int result = Run(m_line, [&](TimedHand& hand, CSendSequenceDlg&) {
      if (*c.extension) hand.At(10, [this] { m_pty.Answer("\r\nOK\r\n"); });
      for (const Answer& a : c.answers) {
        hand.At(a.atMs, [this, text = a.text] { m_pty.Answer(text); });
      }
    });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_finalTrouble, c.trouble);
    for (auto& [at, bytes] : m_seen.writes) at -= start;
    if (*c.extension) m_seen.writes.erase(m_seen.writes.begin());  // the prefix command
    // The hang-up goes at the next look at the answers after the result.
    if (c.result == kIdOk && m_seen.writes.size() == c.writes.size()) {
      EXPECT_LE(m_seen.writes.back().first, c.writes.back().first + 100);
      m_seen.writes.back().first = c.writes.back().first;
    }
    EXPECT_EQ(m_seen.writes, c.writes);
    ExpectSilenceAfterwards();
  }
}

// Each row brings its own backend, line and pty: a failed row must leave
// nothing behind for the next.
TEST(SendSequenceFailures, ShowTheirMessagesAndEndTheRun) {
  struct Message {
    const char* text;
    MessageKind kind;
  };
  struct Case {
    const char* name;
    const char* extCommand;
    const char* message;  // UTF-8
    bool usableLine;
    int refusedTimer;            // 0: every timer can be had
    std::int64_t modemGoneAtMs;  // -1: the modem stays
    std::vector<Message> messages;
    int result;
    Writes expected;
    bool shown;  // whether the dialog reached the screen
  };
  // clang-format off
  const Case cases[] = {
      {"a character without code: nothing dialled, no hang-up",
       "", "ｱ漢", true, 0, -1,
       {{kUnsendable, MessageKind::kExclamation}},
       kIdCancel, {}, true},
      {"a code string over the limit: the encoder's message first",
       "", "ｱｲｳｴｵｶｷｸﾀﾁﾂﾃﾄ", true, 0, -1,
       {{kOverLimit, MessageKind::kStop}, {kUnsendable, MessageKind::kExclamation}},
       kIdCancel, {}, true},
      {"an unusable line and no prefix command: the dial step fails",
       "", kMessage, false, 0, -1,
       {{kLineError, MessageKind::kExclamation}, {kUnsendable, MessageKind::kExclamation}},
       kIdCancel, {}, true},
      {"an unusable line and a prefix command: never shown",
       "ATX3", kMessage, false, 0, -1,
       {{kLineError, MessageKind::kExclamation}},
       -1, {}, false},
      {"no timer for the dial step: never shown",
       "ATX3", kMessage, true, res::kTimerDial, -1,
       {{kNoTimer, MessageKind::kExclamation}},
       -1, {{0, "ATX3\r\n"}}, false},
      // Once dialled, the call is up: it is hung up rather than left open.
      {"no timer for the message step: hung up after the dial",
       "", kMessage, true, res::kTimerMessage, -1,
       {{kNoTimer, MessageKind::kExclamation}},
       kIdCancel, {{3500, kDialLine + std::string(kHangUpLine)}}, true},
      {"no timer for the disconnect step: hung up after the codes",
       "", kMessage, true, res::kTimerDisconnect, -1,
       {{kNoTimer, MessageKind::kExclamation}},
       kIdCancel, {{3500, kDialLine}, {21500, CodeLine(kNttCode) + kHangUpLine}}, true},
      {"the modem gone before the codes: the line error, Cancel",
       "", kMessage, true, 0, 10000,
       {{kLineError, MessageKind::kExclamation}},
       kIdCancel, {{3500, kDialLine}}, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headless::HeadlessBackend backend;
    test::Pty pty;
    Observation seen{backend, pty, {}, {}};
    std::int16_t hangUpWait = 0;
    AppSettings settings = Defaults();
    settings.ExtCommand = c.extCommand;
    // An unusable line is one whose open failed at start-up: never open.
    LineMessageBoxes lineMessages;
    CommLine line(settings, hangUpWait, lineMessages, pty.PortsWithPtyAt(0));
    if (c.usableLine) {
      ASSERT_EQ(line.Open(), 1);
      ASSERT_EQ(pty.Written(), "ATZ2\r\n");
    }
    SendContext send = SendOf(c.message);
    if (c.refusedTimer != 0) backend.RefuseTimer(c.refusedTimer);
    for (const Message& m : c.messages) backend.ExpectMessage(m.text, m.kind);

    TimedHand hand;
    if (c.modemGoneAtMs >= 0) hand.At(c.modemGoneAtMs, [&pty] { pty.CloseMaster(); });
    ObservedSequence dialog(settings, send, line, hangUpWait, seen);
    EXPECT_EQ(dialog.DoModal(), c.result);

    backend.VerifyExpectationsMet();
    EXPECT_EQ(seen.writes, c.expected);
    EXPECT_EQ(!seen.statuses.empty(), c.shown);
    if (pty.Master() >= 0) {
      backend.Advance(10 * 60 * 1000);
      EXPECT_EQ(pty.Written(), "");
    }
  }
}

}  // namespace
}  // namespace beepline
