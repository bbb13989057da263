// The settings commands of the shell, run from the menu of the real frame:
// each opens its dialog, and what OK stores reaches the form.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/headless/headless_backend.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/modem_settings_resources.h"
#include "resources/options_resources.h"
#include "resources/pager_settings_resources.h"
#include "resources/user_messages_resources.h"
#include "support/pty.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using test::Sj;
using window::MessageKind;
using window::Window;

constexpr int kTeleList = res::kIdcTeleFixed;
// Rows count from zero, so kFirstPhraseRow + 2 is row 22, the region's phrase 23.
constexpr int kFirstPhraseRow = 20;  // the region's phrases 21 to 30

// Adds one step to the composer fixture: a menu command whose dialog is answered by a script.
class SettingsCommandsTest : public test::ComposerFixture {
 protected:
  void Run(int command, int dialog, std::function<void(Window&)> script) {
    // The script is registered first because the dialog opens and ends inside Command. Callers can
    // therefore check settings and form as soon as Run returns.
    m_backend.OnDialog(dialog, std::move(script));
    headless::Command(*m_app->Frame(), command);
    m_backend.VerifyExpectationsMet();
  }
};

TEST_F(SettingsCommandsTest, EveryMenuItemAndToolbarButtonIsLive) {
  StartAndTick();
  struct Row {
    int command;
    int dialog;
  };
  for (const Row& row : {Row{res::kCmdModemSettings, res::kIddModemSettings},
                         Row{res::kCmdPagerSettings, res::kIddPagerSettings},
                         Row{res::kCmdUserMessages, res::kIddUserMessages},
                         Row{res::kCmdOptions, res::kIddOptions}}) {
    EXPECT_TRUE(m_app->Frame()->IsCommandEnabled(row.command)) << row.command;
    // Set from inside the script, so it shows that this row's dialog came up and not merely that
    // the command was accepted.
    bool opened = false;
    Run(row.command, row.dialog, [&](Window& w) {
      opened = true;
      headless::Escape(w);
    });
    EXPECT_TRUE(opened) << row.command;
  }
  m_app->Frame()->Close();
}

// Tells two update paths apart: the reserve button follows OK directly, while the phrase rows wait
// for the timer.
TEST_F(SettingsCommandsTest, OptionsShowTheReserveButtonAtOnceAndTheListsAfterTheNextTick) {
  // The profile carries a replacement phrase, but the expansion option starts off, so row 22 shows
  // the region's own phrase until the option is switched on.
  CBeeplineView& form = StartAndTick("[BellIni]\nTeleMsgNo=3\n[Expansion]\nSentence2=ﾏｯﾃﾙﾖ\n");
  EXPECT_FALSE(test::IsVisible(form, res::kIdcReserve));
  EXPECT_EQ(headless::RowText(form, kTeleList, kFirstPhraseRow + 2), "ｼﾞﾀｸﾆTEL");

  Run(res::kCmdOptions, res::kIddOptions, [](Window& w) {
    headless::Click(w, res::kIdcOptionReservation);
    headless::Click(w, res::kIdcOptionExpansion);
    headless::Click(w, res::kIdcOptionLogName);
    headless::Click(w, window::kIdOk);
  });
  // Within the same event: no tick has passed.
  EXPECT_TRUE(test::IsVisible(form, res::kIdcReserve));
  EXPECT_EQ(Settings().LogNameWrite, 1);
  // Still the old phrase although OK has stored the option; checking before Advance is what proves
  // that the list waits for the tick.
  EXPECT_EQ(headless::RowText(form, kTeleList, kFirstPhraseRow + 2), "ｼﾞﾀｸﾆTEL");
  m_backend.Advance(1000);
  EXPECT_EQ(headless::RowText(form, kTeleList, kFirstPhraseRow + 2), "ﾏｯﾃﾙﾖ");

  // Off again, and Cancel after changing all three leaves everything.
  Run(res::kCmdOptions, res::kIddOptions, [](Window& w) {
    // The dialog opens with the stored value, so the single click that follows switches the option
    // off.
    EXPECT_EQ(w.GetCheck(res::kIdcOptionReservation), 1);
    headless::Click(w, res::kIdcOptionReservation);
    headless::Enter(w);
  });
  EXPECT_FALSE(test::IsVisible(form, res::kIdcReserve));
  // A copy, not a reference: otherwise the comparison after Cancel would hold the settings against
  // themselves.
  const AppSettings before = Settings();
  Run(res::kCmdOptions, res::kIddOptions, [](Window& w) {
    for (int id : {res::kIdcOptionReservation, res::kIdcOptionExpansion, res::kIdcOptionLogName})
      headless::Click(w, id);
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(Settings(), before);
  EXPECT_FALSE(test::IsVisible(form, res::kIdcReserve));
  m_app->Frame()->Close();
}

TEST_F(SettingsCommandsTest, ANewRegionReachesTheFixedMessageListWithinOneTick) {
  CBeeplineView& form = StartAndTick();
  // Kept only to see that the row changes, so the test does not depend on the wording of either
  // region's phrases.
  const std::string tokyo = headless::RowText(form, kTeleList, kFirstPhraseRow);
  Run(res::kCmdPagerSettings, res::kIddPagerSettings, [](Window& w) {
    headless::Click(w, res::kIdcPagerKansai);
    headless::Click(w, window::kIdOk);
  });
  // OK marks the lists stale and leaves the rebuilding to the tick, so this must be checked before
  // the clock advances.
  EXPECT_EQ(Lists(), ComposerLists::kStale);
  m_backend.Advance(1000);
  EXPECT_NE(headless::RowText(form, kTeleList, kFirstPhraseRow), tokyo);
  EXPECT_EQ(m_app->Frame()->PaneText(2), "KANSAI  ");
  m_app->Frame()->Close();
}

TEST_F(SettingsCommandsTest, UserMessagesTellAboutTheRestartAndLeaveTheListsAlone) {
  StartAndTick();
  // Expected before Run, because the message appears while the command is still being handled and
  // Run itself verifies the expectations at its end.
  m_backend.ExpectMessage("変更した設定は、Beeplineの\n再起動後に有効になります。",
                          MessageKind::kExclamation);
  Run(res::kCmdUserMessages, res::kIddUserMessages, [](Window& w) {
    // Row 0 of the list is the one edited, which is why element 0 of AddMsgListNtt is checked
    // afterwards.
    headless::DoubleClick(w, res::kIdcUserNttList, 0);
    headless::Retype(w, res::kIdcUserEdit, "ﾃｽﾄ");
    headless::Click(w, res::kIdcUserApply);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(Settings().AddMsgListNtt[0], Sj("ﾃｽﾄ"));
  // A new region leaves kStale at this point; user messages must not, since they take effect only
  // at the next start.
  EXPECT_EQ(Lists(), ComposerLists::kBuilt);
  m_app->Frame()->Close();
}

TEST_F(SettingsCommandsTest, ModemSettingsChangeTheWaitOfTheNextSend) {
  StartAndTick();
  // Takes the start-up reset out of the modem's output, so that the later Modem() shows only what
  // the dialog caused.
  ModemUntil("ATZ2\r\n");
  Run(res::kCmdModemSettings, res::kIddModemSettings, [](Window& w) {
    headless::Retype(w, res::kIdcModemAlertTime, "5");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(Settings().AlertTime, 5);
  EXPECT_EQ(Modem(), "");  // the same port: no second reset
  m_app->Frame()->Close();
}

// A device typed in the modem settings: the line moves to it at once, and
// [Ports] names it once the program has shut down.
TEST_F(SettingsCommandsTest, AChosenDeviceMovesTheLineAndReachesTheFileAtShutDown) {
  StartAndTick();
  ModemUntil("ATZ2\r\n");
  // A second pseudo-terminal keeps its own output, so the reset can be traced to the new device
  // and silence to the old one.
  test::Pty usbModem;
  Run(res::kCmdModemSettings, res::kIddModemSettings, [&](Window& w) {
    headless::Retype(w, res::kIdcModemDevice, usbModem.SlaveName());
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(usbModem.Written(), "ATZ2\r\n");
  EXPECT_EQ(Modem(), "");
  // The exit command is issued from the main loop, so Run returns after the shut-down and the file
  // read next is the final one.
  m_backend.OnMainLoop = [&] { headless::Command(*m_app->Frame(), res::kCmdExit); };
  m_app->Run();
  const std::string text = ProfileText();
  // Only the selected port's entry takes the new device; COM2 still naming the fixture's modem
  // shows that its neighbour was left alone.
  EXPECT_NE(
      text.find("\n[Ports]\nCOM1=" + usbModem.SlaveName() + "\nCOM2=" + m_modem.SlaveName() + "\n"),
      std::string::npos)
      << text;
}

}  // namespace
}  // namespace beepline
