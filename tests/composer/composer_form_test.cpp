// The composer form: start-up and the first tick, the clock, the counter
// with the send and reserve buttons, the number rule, and the send command.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/clock/clock.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/send_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::Text;
using test::Sj;
using test::U8;
using window::kIdCancel;
using window::kIdNo;
using window::kIdYes;
using window::MessageKind;

// Runs the program on simulated time and checks how the composer form reacts to ticks, typing,
// carrier changes and the send button. Start alone shows the form before its first clock tick;
// StartAndTick goes one second further, when the lists are built and the counter has run. A
// message change recounts and sets the buttons from both the code and the number, while a number
// change looks at the number alone, so the order in which a test fills the two fields decides the
// button state. A send runs to its end inside the click and is checked through message boxes,
// modem bytes and log lines.
constexpr const char* kOverLimit = "文字数がオーバーしています。";

class ComposerFormTest : public test::ComposerFixture {};

// Start does not advance the clock, so these are the states between creating the window and the
// first tick.
TEST_F(ComposerFormTest, BeforeTheFirstTickTheFormShowsItsTemplate) {
  CBeeplineView& form = *Start().View();

  // The busy cursor stays until the first tick has built the lists.
  EXPECT_TRUE(m_backend.BusyCursor());
  EXPECT_TRUE(m_backend.HasTimer(form, res::kTimerClock));
  EXPECT_EQ(Lists(), ComposerLists::kStale);
  EXPECT_EQ(Send().NttGroup, NttPagerGroup::kBusiness);
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kNormal);
  // No counter yet, and the buttons keep the template's state.
  EXPECT_EQ(Text(form, res::kIdcCounter), "");
  // Enabled although there is no number, because the rule that disables it has not run yet.
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcReserve));
  EXPECT_TRUE(test::IsVisible(form, res::kIdcReserve));
  // The data members' first values.
  EXPECT_EQ(test::CheckedRadio(form, res::kCarrierRadios), res::kIdcNttRadio);
  EXPECT_EQ(form.GetCheck(res::kIdcGroupBusiness), 1);
  EXPECT_EQ(form.GetCheck(res::kIdcTeleNormal), 1);
  EXPECT_EQ(form.GetCheck(res::kIdcNumeric), 0);
  EXPECT_EQ(form.GetCheck(res::kIdcReserve), 0);  // lies inside the group's id range
  EXPECT_EQ(form.GetCurSel(res::kIdcNttFixed), 0);
  EXPECT_EQ(form.GetCurSel(res::kIdcTeleFixed), 0);
  EXPECT_EQ(form.GetCount(res::kIdcNttFixed), 60);
  // Fifty rows come from the start-up; the first tick raises the count to 80.
  EXPECT_EQ(form.GetCount(res::kIdcTeleFixed), 50);
  // The NTT layout.
  EXPECT_TRUE(test::IsVisible(form, res::kIdcNttFixed));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcTeleFixed));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcTeleNormal));
  EXPECT_EQ(form.Focus(), res::kIdcNumber);
}

TEST_F(ComposerFormTest, TheFirstTickBuildsTheListsAndDisablesSendingWithoutANumber) {
  CBeeplineView& form = StartAndTick();

  EXPECT_FALSE(m_backend.BusyCursor());
  EXPECT_EQ(Lists(), ComposerLists::kBuilt);
  // The tick also runs the counter, and with an empty number that disables the buttons just below.
  EXPECT_EQ(Text(form, res::kIdcCounter), "0/24");
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcReserve));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcReserve));  // Reservation is 0
  EXPECT_EQ(form.GetCount(res::kIdcTeleFixed), 80);
  EXPECT_EQ(form.GetCurSel(res::kIdcTeleFixed), 0);
  EXPECT_EQ(U8(m_app->Frame()->PaneText(2)), "TOKYO   ");
  EXPECT_EQ(form.GetCheck(res::kIdcGroupBusiness), 1);

  // Later ticks leave the lists alone.
  form.SetCurSel(res::kIdcNttFixed, 40);
  m_backend.Advance(3000);
  EXPECT_EQ(form.GetCurSel(res::kIdcNttFixed), 40);
}

TEST_F(ComposerFormTest, WithReservationOnTheReserveButtonShowsAndFollowsTheNumber) {
  CBeeplineView& form = StartAndTick("[Service]\nReservation=1\n");
  EXPECT_TRUE(test::IsVisible(form, res::kIdcReserve));
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcReserve));
  // One character is enough, and deleting it disables both buttons again, so the rule follows
  // every edit.
  headless::Type(form, res::kIdcNumber, "0");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcReserve));
  headless::Backspace(form, res::kIdcNumber);
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcReserve));
}

TEST_F(ComposerFormTest, ARefusedClockTimerLeavesTheFormAsTheTemplateMadeIt) {
  // The refusal must be in place before Start, which asks for the timer while it creates the form.
  m_backend.RefuseTimer(res::kTimerClock);
  m_backend.ExpectMessage("ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。\n時刻表示できません。",
                          MessageKind::kExclamation);
  CBeeplineView& form = *Start().View();
  // Five seconds pass without a tick, so everything that waits for the first one stays undone: the
  // clock, the counter, the lists and the status bar pane.
  m_backend.Advance(5000);

  EXPECT_FALSE(m_backend.BusyCursor());
  EXPECT_EQ(Text(form, res::kIdcClock), "");
  EXPECT_EQ(Text(form, res::kIdcCounter), "");
  EXPECT_EQ(Lists(), ComposerLists::kStale);
  EXPECT_EQ(form.GetCount(res::kIdcTeleFixed), 50);
  EXPECT_EQ(m_app->Frame()->PaneText(2), "");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  // The form still works: the first change runs the counter.
  headless::Type(form, res::kIdcMessage, "ｱ");
  // One kana takes two digits. The counter works here although the lists are still stale.
  EXPECT_EQ(Text(form, res::kIdcCounter), "2/24");
}

TEST_F(ComposerFormTest, TheClockShowsLocalTimeWithLeadingZeros) {
  std::tm morning{};
  morning.tm_year = 2024 - 1900;
  morning.tm_mon = 2;
  morning.tm_mday = 1;
  morning.tm_hour = 9;
  morning.tm_min = 5;
  morning.tm_sec = 7;
  // Lets mktime find out whether daylight saving applies. It reads the fields as local time, so
  // the expected text holds in any time zone.
  morning.tm_isdst = -1;
  const std::time_t start = std::mktime(&morning);
  // Ties the wall clock to the simulated one: it moves only with Advance, in whole seconds, as the
  // milliseconds are divided by 1000.
  platform::SetTimeSource(
      [&] { return start + static_cast<std::time_t>(m_backend.NowMs() / 1000); });

  CBeeplineView& form = *Start().View();
  // Already shown before the first tick, so the form writes the time once at start-up.
  EXPECT_EQ(Text(form, res::kIdcClock), "09:05:07");
  m_backend.Advance(1000);
  EXPECT_EQ(Text(form, res::kIdcClock), "09:05:08");
  m_backend.Advance(53'000);
  // 53 seconds after 09:05:08 the seconds pass 59 and carry into the minute.
  EXPECT_EQ(Text(form, res::kIdcClock), "09:06:01");
}

// ---- the counter and the buttons ----

struct CounterCase {
  const char* name;
  const char* number;
  const char* message;
  Carrier carrier;
  bool numeric;
  // Digits used and the carrier's limit, or "ERROR". Free words cost two digits a character, so ｱｲ
  // gives 4 for NTT; Tele adds two for its opening, giving 6. In numeric mode "03-1234" costs 7,
  // one per character. A fixed message costs 4 whatever its length.
  const char* label;
  // Also expected of the reserve button, whose enabled state is kept up while it is hidden.
  bool sendEnabled;
  bool overLimit = false;  // the encoder's message comes first
};

// clang-format off
const CounterCase kCounterCases[] = {
  {"empty, no number",           "",    "",          Carrier::kNttDocomo,  false, "0/24",  false},
  {"empty, NTT",                 "123", "",          Carrier::kNttDocomo,  false, "0/24",  true},
  {"empty, Tele",                "123", "",          Carrier::kTeleMessage, false, "0/30", true},
  {"free words, NTT",            "123", "ｱｲ",        Carrier::kNttDocomo,  false, "4/24",  true},
  {"free words, Tele",           "123", "ｱｲ",        Carrier::kTeleMessage, false, "6/30", true},
  {"fixed message, NTT",         "123", "TELｸﾀﾞｻｲ",  Carrier::kNttDocomo,  false, "4/24",  true},
  {"encodable, no number",       "",    "ｱｲ",        Carrier::kNttDocomo,  false, "4/24",  false},
  // "Not empty" is the whole rule: one blank is a number. Kept on purpose.
  {"a number of one blank",      " ",   "ｱｲ",        Carrier::kNttDocomo,  false, "4/24",  true},
  {"digits as free words",       "123", "03-1234",   Carrier::kNttDocomo,  false, "14/24", true},
  {"digits, numeric",            "123", "03-1234",   Carrier::kNttDocomo,  true,  "7/24",  true},
  {"numeric, Tele",              "123", "03-1234",   Carrier::kTeleMessage, true,  "7/30", true},
  {"no code for a sign",         "123", "1:2",       Carrier::kNttDocomo,  false, "ERROR", false},
  {"no numeric code",            "123", "ｱ",         Carrier::kNttDocomo,  true,  "ERROR", false},
  {"24 digits pass",             "123", "ｱｱｱｱｱｱｱｱｱｱｱｱ", Carrier::kNttDocomo, false, "24/24", true},
  {"26 digits fail",             "123", "ｱｱｱｱｱｱｱｱｱｱｱｱｱ", Carrier::kNttDocomo, false, "ERROR", false, true},
  {"30 digits pass, Tele",       "123", "ｱｱｱｱｱｱｱｱｱｱｱｱｱｱ", Carrier::kTeleMessage, false, "30/30", true},
};
// clang-format on

TEST_F(ComposerFormTest, TheCounterShowsTheCountAndEnablesSendingOnlyWhenItCan) {
  for (const CounterCase& c : kCounterCases) {
    SCOPED_TRACE(testing::Message()
                 << c.name << ": number \"" << c.number << "\", message \"" << c.message << "\"");
    CBeeplineView& form = StartAndTick();
    // Carrier and numeric are set before any text, so the message is counted once, under the final
    // settings. Otherwise the over-limit box could appear at the wrong step.
    if (c.carrier == Carrier::kTeleMessage) Click(form, res::kIdcTeleRadio);
    if (c.numeric) Click(form, res::kIdcNumeric);
    // The number goes in before the message. The other way round, the number rule would enable the
    // buttons again and the "ERROR" rows would fail.
    Put(res::kIdcNumber, c.number);
    if (c.overLimit) m_backend.ExpectMessage(kOverLimit, MessageKind::kStop);
    Put(res::kIdcMessage, c.message);

    EXPECT_EQ(Text(form, res::kIdcCounter), c.label);
    EXPECT_EQ(test::IsEnabled(form, res::kIdcSend), c.sendEnabled);
    EXPECT_EQ(test::IsEnabled(form, res::kIdcReserve), c.sendEnabled);
    // The message is handed on even when it cannot be encoded.
    EXPECT_EQ(U8(Send().MessageText), c.message);
    m_backend.VerifyExpectationsMet();
  }
}

TEST_F(ComposerFormTest, TheNumberRuleLooksAtTheNumberOnly) {
  CBeeplineView& form = StartAndTick();
  Put(res::kIdcNumber, "123");
  Put(res::kIdcMessage, "1:2");
  ASSERT_EQ(Text(form, res::kIdcCounter), "ERROR");
  ASSERT_FALSE(test::IsEnabled(form, res::kIdcSend));

  // A number edit enables the buttons without looking at the failed encoding. The send command
  // therefore has to refuse such a message itself, which the "unsendable message" case covers.
  headless::Type(form, res::kIdcNumber, "4");
  EXPECT_EQ(Text(form, res::kIdcCounter), "ERROR");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcReserve));
}

TEST_F(ComposerFormTest, NumericAndCarrierChangesRecountAtOnce) {
  CBeeplineView& form = StartAndTick();
  Put(res::kIdcMessage, "03-1234");
  EXPECT_EQ(Text(form, res::kIdcCounter), "14/24");
  Click(form, res::kIdcNumeric);
  EXPECT_EQ(Text(form, res::kIdcCounter), "7/24");
  EXPECT_EQ(Send().Numeric, 1);
  // Numeric stays on across the carrier change, so only the limit differs.
  Click(form, res::kIdcTeleRadio);
  EXPECT_EQ(Text(form, res::kIdcCounter), "7/30");
  Click(form, res::kIdcNumeric);
  // 14 digits for seven characters, plus the two digits of the opening.
  EXPECT_EQ(Text(form, res::kIdcCounter), "16/30");  // "*2*2" opens the free words
}

TEST_F(ComposerFormTest, TheCarrierRadiosSwitchTheLayoutAndKeepTheCheckMarks) {
  CBeeplineView& form = StartAndTick();
  // Face is not the start value, so its return after the trip through the Tele layout shows that
  // the choice was kept.
  Click(form, res::kIdcGroupFace);
  form.SetFocus(res::kIdcMessage);

  Click(form, res::kIdcTeleRadio);
  EXPECT_EQ(Text(form, res::kIdcCounter), "0/30");
  EXPECT_TRUE(test::IsVisible(form, res::kIdcTeleFixed));
  EXPECT_TRUE(test::IsVisible(form, res::kIdcTeleNormal));
  EXPECT_TRUE(test::IsVisible(form, res::kIdcTeleExpanded));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcNttFixed));
  for (int id : {res::kIdcGroupBusiness, res::kIdcGroupPersonal, res::kIdcGroupFace,
                 res::kIdcGroupIllustration, res::kIdcGroupNone}) {
    EXPECT_FALSE(test::IsVisible(form, id)) << id;
  }
  EXPECT_EQ(form.GetCheck(res::kIdcTeleNormal), 1);
  // Hiding the group radios must not reset the stored group.
  EXPECT_EQ(Send().NttGroup, NttPagerGroup::kFace);

  Click(form, res::kIdcTeleExpanded);
  Click(form, res::kIdcNttRadio);
  EXPECT_EQ(Text(form, res::kIdcCounter), "0/24");
  EXPECT_TRUE(test::IsVisible(form, res::kIdcNttFixed));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcTeleFixed));
  EXPECT_FALSE(test::IsVisible(form, res::kIdcTeleExpanded));
  EXPECT_EQ(form.GetCheck(res::kIdcGroupFace), 1);
  // The same holds the other way: the Tele mode outlives the switch back to NTT.
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kExpanded);
  EXPECT_TRUE(test::IsVisible(form, res::kIdcSend));
  EXPECT_TRUE(test::IsVisible(form, res::kIdcMessage));
}

TEST_F(ComposerFormTest, EditingTheNumberEndsTheRecipientLock) {
  CBeeplineView& form = StartAndTick();
  // What a phone book pick leaves behind.
  form.SetText(res::kIdcNumber, Sj("0312345678"));
  form.Enable(res::kIdcNttRadio, false);
  form.Enable(res::kIdcTeleRadio, false);
  form.SetText(res::kIdcRecipient, Sj("To ﾔﾏﾀﾞ               "));

  // A single typed digit has to release both radios and clear the label, since the number no
  // longer belongs to the picked person.
  headless::Type(form, res::kIdcNumber, "9");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcNttRadio));
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcTeleRadio));
  EXPECT_EQ(Text(form, res::kIdcRecipient), "");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
}

TEST_F(ComposerFormTest, ClearEmptiesTheMessageAndRecounts) {
  CBeeplineView& form = StartAndTick();
  Put(res::kIdcNumber, "123");
  Put(res::kIdcMessage, "abc");
  // Moves the focus away, so that finding it on the message afterwards is the command's work.
  form.SetFocus(res::kIdcNumber);
  Click(form, res::kIdcClear);
  EXPECT_EQ(Text(form, res::kIdcMessage), "");
  EXPECT_EQ(Text(form, res::kIdcCounter), "0/24");
  // An empty message does not block sending; with a number it can go out as a call only.
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_EQ(form.Focus(), res::kIdcMessage);
}

// The start-up check resets the modem and lets the port go: the window
// opens it for each send.
TEST_F(ComposerFormTest, ExitClosesTheFormTheClockAndTheLine) {
  CBeeplineView& form = StartAndTick();
  EXPECT_EQ(ModemUntil("ATZ2\r\n"), "ATZ2\r\n");
  // Checked before the exit as well, so the closed line at the end is not credited to the exit
  // command.
  ASSERT_FALSE(m_app->Line().IsOpen());
  m_app->Frame()->ExecuteCommand(res::kCmdExit);
  EXPECT_TRUE(form.IsCreated());  // posted, not done at once
  // The close request waits in the queue until it is pumped here; only then do the form and its
  // timer go.
  m_backend.RunPending();
  EXPECT_FALSE(form.IsCreated());
  EXPECT_FALSE(m_backend.HasTimer(form, res::kTimerClock));
  EXPECT_FALSE(m_app->Line().IsOpen());
}

// ---- the send command ----

struct Box {
  const char* text;
  MessageKind kind;
  int answer = window::kIdOk;
};

// One send from click to log. The order of the boxes matters, and a null code means that the log
// must stay empty.
struct SendCase {
  const char* name;
  const char* message;
  bool cancelInDialog;        // the user presses "ｷｬﾝｾﾙ" while it dials
  std::vector<Box> messages;  // every message box, in order
  const char* loggedCode;     // the code string in the log line, or null for none
  // kNoCall skips the modem check. kDialled needs both a dial command and the hang-up,
  // kHungUpUndialled the hang-up without any dial command.
  enum { kNoCall, kDialled, kHungUpUndialled } line;
};

const char* const kCallOnly = "ﾒｯｾｰｼﾞがありません。\n呼び出しだけを行いますか？";
const char* const kDone = "送信を終了しました。";
const char* const kCancelled = "送信をキャンセルしました。";

// An NTT code is framed by "*" and "##", so ｱｲ becomes *1112## and an empty message just *##.
// Declining the question ends quietly, whereas a cancel and an unsendable message both finish with
// the cancelled box.
const SendCase kSendCases[] = {
    {"call only declined",
     "",
     false,
     {{kCallOnly, MessageKind::kQuestion, kIdNo}},
     nullptr,
     SendCase::kNoCall},
    {"call only accepted",
     "",
     false,
     {{kCallOnly, MessageKind::kQuestion, kIdYes}, {kDone, MessageKind::kInformation}},
     "*##",
     SendCase::kDialled},
    {"message sent",
     "ｱｲ",
     false,
     {{kDone, MessageKind::kInformation}},
     "*1112##",
     SendCase::kDialled},
    {"cancelled in the dialog",
     "ｱｲ",
     true,
     {{kCancelled, MessageKind::kStop}},
     nullptr,
     SendCase::kHungUpUndialled},
    // The number rule enables the button although the counter shows "ERROR".
    {"unsendable message",
     "1:2",
     false,
     {{"送信できない文字がメッセージに含まれます。", MessageKind::kExclamation},
      {kCancelled, MessageKind::kStop}},
     nullptr,
     SendCase::kNoCall},
};

TEST_F(ComposerFormTest, SendRunsTheSequenceAndLogsOnlyWhatWentOut) {
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(testing::Message() << c.name << ": message \"" << c.message << "\"");
    // Removes the lines of the previous case, so that the size checks count this send alone.
    ForgetLog();
    CBeeplineView& form = StartAndTick();
    // Here the number follows the message: its edit enables the button even for "1:2", which lets
    // that case reach the send command.
    Put(res::kIdcMessage, c.message);
    Put(res::kIdcNumber, "0312345678");
    // Takes the start-up bytes out of the way, so the next look at the modem holds only what this
    // send wrote.
    ModemUntil("ATZ2\r\n");  // the reset of the start-up

    if (c.cancelInDialog) {
      // The click comes as soon as the dialog opens, before anything is dialled.
      m_backend.OnDialog(res::kIddSendSequence,
                         [](window::Window& dialog) { headless::Click(dialog, kIdCancel); });
    }
    for (const Box& m : c.messages) m_backend.ExpectMessage(m.text, m.kind, m.answer);
    Click(form, res::kIdcSend);
    m_backend.VerifyExpectationsMet();

    // Number and message are taken over from the form even when the send is then declined or
    // refused.
    EXPECT_EQ(Send().PagerNumber, "0312345678");
    EXPECT_EQ(U8(Send().MessageText), c.message);
    // Only a call that was made ends with the hang-up; a cancel hangs up too.
    if (c.line != SendCase::kNoCall) {
      // A cancelled send has to release the line too, so the hang-up is required in both cases and
      // only the dial command tells them apart.
      const std::string written = ModemUntil("ATH0\r\n");
      EXPECT_EQ(written.find("ATD") != std::string::npos, c.line == SendCase::kDialled) << written;
    }
    // A completed send's line is in bell.log at once.
    EXPECT_TRUE(m_app->PendingLogLines().empty());
    const std::vector<std::string> log = LoggedLines();
    if (c.loggedCode) {
      ASSERT_EQ(log.size(), 1u);
      // The log puts the code in brackets right after the message, as in ｱｲ(*1112##).
      EXPECT_NE(log[0].find(Sj(c.message) + "(" + c.loggedCode + ")"), std::string::npos)
          << U8(log[0]);
      EXPECT_NE(log[0].find("0312345678"), std::string::npos) << U8(log[0]);
    } else {
      EXPECT_TRUE(log.empty());
    }
    // The form is as it was.
    EXPECT_EQ(U8(form.GetText(res::kIdcMessage)), c.message);
    EXPECT_EQ(Text(form, res::kIdcNumber), "0312345678");
  }
}

TEST_F(ComposerFormTest, SendTakesCarrierAndNumericFromTheControls) {
  CBeeplineView& form = StartAndTick();
  Click(form, res::kIdcTeleRadio);
  Click(form, res::kIdcNumeric);
  Put(res::kIdcNumber, "0312345678");
  Put(res::kIdcMessage, "03-1234");
  m_backend.ExpectMessage(kDone, MessageKind::kInformation);
  Click(form, res::kIdcSend);

  EXPECT_EQ(Send().Carrier, Carrier::kTeleMessage);
  EXPECT_EQ(Send().Numeric, 1);
  ASSERT_EQ(LoggedLines().size(), 1u);
  const std::string line = LoggedLines()[0];
  // Numeric Tele: the "-" is sent as "*2" and "#" closes the code, so 03-1234 becomes 03*21234#.
  // There is no "*2*2" opening as with free words.
  EXPECT_NE(line.find("TELE  03-1234(03*21234#)"), std::string::npos) << U8(line);
}

TEST_F(ComposerFormTest, TheLogLineTakesTheRecipientAndCarrierFromTheForm) {
  struct Case {
    const char* name;
    std::int16_t logNameWrite;
    const char* label;  // the recipient label 107, UTF-8
    bool ntt, tele;     // the carrier radios at the send
    const char* columns;
  };
  // A picked name replaces the number only while LogNameWrite is 1. A label holding just "To "
  // still counts as a pick and leaves the column blank. With neither radio checked the carrier
  // comes from the send itself.
  const Case cases[] = {
      {"typed number", 1, "", true, false, "0312345678           NTT   "},
      {"picked name, LogNameWrite 1", 1, "To ABC", false, true, "ABC                  TELE  "},
      {"picked name, LogNameWrite 0", 0, "To ABC", false, true, "0312345678           TELE  "},
      {"a bare prefix, LogNameWrite 1", 1, "To ", true, false, "                     NTT   "},
      {"neither radio: the carrier of the send", 0, "", false, false,
       "0312345678           NTT   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetLog();
    CBeeplineView& form = StartAndTick();
    // Changed in the running program, after the start, so the send has to read the setting at the
    // time it logs.
    Settings().LogNameWrite = c.logNameWrite;
    Put(res::kIdcNumber, "0312345678");
    Put(res::kIdcMessage, "ｱ");
    // Set after the number, because typing a number clears this label.
    form.SetText(res::kIdcRecipient, Sj(c.label));
    // The marks are set directly, without a click, so the layout and the counter do not react.
    // This is also how the state with neither radio checked is reached.
    form.SetCheck(res::kIdcNttRadio, c.ntt ? 1 : 0);
    form.SetCheck(res::kIdcTeleRadio, c.tele ? 1 : 0);
    m_backend.ExpectMessage(kDone, MessageKind::kInformation);
    Click(form, res::kIdcSend);
    m_backend.VerifyExpectationsMet();
    ASSERT_EQ(LoggedLines().size(), 1u);
    // 27 bytes from offset 18: 20 for the recipient, one blank and six for the carrier.
    EXPECT_EQ(U8(LoggedLines()[0].substr(18, 27)), c.columns);
  }
}

}  // namespace
}  // namespace beepline
