/*
 * Runs the pager settings dialog and the phrase dialog behind it on a headless backend and checks
 * what reaches the session. A test registers a script for a dialog, the command opens that dialog,
 * and the script clicks and types as a user would while the command is still running. The settings
 * and the state of the composer's lists are compared once the command has returned. Scripts and
 * expected messages have to be registered before the call or click that brings them up.
 */
#include "encoding/dialogs/pager_settings_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "encoding/dialogs/over_limit_box.h"
#include "encoding/dialogs/phrase_dlg.h"
#include "encoding/encoder.h"
#include "platform/headless/headless_backend.h"
#include "resources/pager_settings_resources.h"
#include "resources/phrase_resources.h"
#include "session/session.h"
#include "session/settings_store.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using test::Sj;
using window::MessageKind;
using window::Window;

constexpr const char* kNoFreeWord = "フリーワード前値コマンドが未入力です。";
constexpr const char* kEmptyPhrase = "メッセージをセットして下さい";

class PagerSettingsTest : public testing::Test {
 protected:
  // The lists start as built, so a later kStale can only come from the command under test, and a
  // kBuilt shows that nothing was stored.
  PagerSettingsTest() {
    m_session.settings = DefaultSettings();
    m_session.composerLists = ComposerLists::kBuilt;
  }

  // The script runs inside PagerSettingsCommand, so it may capture the test's locals by reference.
  // When this returns the dialog is over and the settings can be compared.
  void RunCommand(std::function<void(Window&)> script) {
    m_backend.OnDialog(res::kIddPagerSettings, std::move(script));
    PagerSettingsCommand(m_session, nullptr);
    m_backend.VerifyExpectationsMet();
  }

  // The order is free word, teikei, end; the expected lists in the tests follow it.
  static std::vector<std::string> CommandsShown(const Window& w) {
    return {w.GetText(res::kIdcPagerFreeWord), w.GetText(res::kIdcPagerTeikei),
            w.GetText(res::kIdcPagerMsgEnd)};
  }
  // True only when all three fields are enabled. A false result does not show that all three are
  // greyed, so a test of that has to ask for each field.
  static bool CommandsEnabled(const Window& w) {
    return test::IsEnabled(w, res::kIdcPagerFreeWord) && test::IsEnabled(w, res::kIdcPagerTeikei) &&
           test::IsEnabled(w, res::kIdcPagerMsgEnd);
  }

  headless::HeadlessBackend m_backend;
  Session m_session;
  // Aliases into m_session, which must be declared before them. Assigning to m_settings as a whole
  // therefore replaces the session's own settings.
  AppSettings& m_settings = m_session.settings;
  SendContext& m_send = m_session.send;
};

TEST_F(PagerSettingsTest, EachRegionBringsItsCommandsAndOkStoresThem) {
  struct Row {
    int radio;
    std::int16_t region;
    std::vector<std::string> commands;
  };
  const Row rows[] = {
      {res::kIdcPagerTokyo, 0, {"*2*2", "*4*4", "#"}},
      {res::kIdcPagerChubu, 1, {"*6*6", "*4*4", "##"}},
      {res::kIdcPagerKansai, 2, {"**9", "**1", "#"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.region);
    // Each row starts from region 3, which is none of the presets, so the click on the radio is a
    // real change in every row.
    m_settings.TeleMsgNo = 3;
    // The row before left the lists stale; without this reset the check at the end would pass on
    // the old value.
    m_session.composerLists = ComposerLists::kBuilt;
    RunCommand([&](Window& w) {
      headless::Click(w, row.radio);
      EXPECT_EQ(CommandsShown(w), row.commands);
      EXPECT_FALSE(test::IsEnabled(w, res::kIdcPagerFreeWord) ||
                   test::IsEnabled(w, res::kIdcPagerTeikei) ||
                   test::IsEnabled(w, res::kIdcPagerMsgEnd));
      EXPECT_FALSE(test::IsVisible(w, res::kIdcPagerCustom));
      headless::Click(w, window::kIdOk);
    });
    EXPECT_EQ(m_settings.TeleMsgNo, row.region);
    EXPECT_EQ((std::vector<std::string>{m_settings.TeleMsgFreeWord, m_settings.TeleMsgTeikei,
                                        m_settings.TeleMsgMsgEnd}),
              row.commands);
    EXPECT_EQ(m_session.composerLists, ComposerLists::kStale);
  }
}

// The stored "*9" differs from the "*2*2" that a click on Tokyo brings. Opening shows the stored
// command and OK writes it back, so a preset is filled in only by a click on a region.
TEST_F(PagerSettingsTest, AFileCommandShowsGreyedUnderTokyoAndStaysUntilARegionIsClicked) {
  m_settings.TeleMsgFreeWord = "*9";
  RunCommand([&](Window& w) {
    EXPECT_EQ(w.GetText(res::kIdcPagerFreeWord), "*9");
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcPagerFreeWord));
    EXPECT_FALSE(test::IsVisible(w, res::kIdcPagerCustom));
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.TeleMsgFreeWord, "*9");
}

TEST_F(PagerSettingsTest, OtherKeepsTheUsersCommandsOnlyWhenItWasTheRegionAtOpening) {
  // Opened with Kansai: the user has no commands, so "その他" empties them.
  m_settings.TeleMsgNo = 2;
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcPagerOther);
    EXPECT_EQ(CommandsShown(w), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(CommandsEnabled(w));
    EXPECT_TRUE(test::IsVisible(w, res::kIdcPagerCustom));
    // OK is refused here because the fields were just emptied. The Cancel that follows has to
    // leave region 2 in place.
    m_backend.ExpectMessage(kNoFreeWord, MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    EXPECT_EQ(w.Focus(), res::kIdcPagerFreeWord);
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(m_settings.TeleMsgNo, 2);

  // Opened with other: its commands come back after a preset was tried.
  m_settings.TeleMsgNo = 3;
  // The first two commands differ from Chubu's "*6*6" and "*4*4", so they show that the user's own
  // came back. The end "##" is the same in both.
  m_settings.TeleMsgFreeWord = "*1";
  m_settings.TeleMsgTeikei = "*3";
  m_settings.TeleMsgMsgEnd = "##";
  RunCommand([&](Window& w) {
    EXPECT_TRUE(CommandsEnabled(w));
    headless::Click(w, res::kIdcPagerChubu);
    headless::Click(w, res::kIdcPagerOther);
    EXPECT_EQ(CommandsShown(w), (std::vector<std::string>{"*1", "*3", "##"}));
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.TeleMsgFreeWord, "*1");
}

// Every refusal: its message, the focus, and everything typed still there.
TEST_F(PagerSettingsTest, RefusesEmptyAndLongValuesInTheirOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, const char*>> typed;
    const char* message;
    int focus;
  };
  // The first two rows fix the order of the checks: with free word and end both empty the free
  // word is named, and an empty teikei is named before a free word that is too long. The last two
  // are one character over: "*4*4*" has 5 for a limit of 4, "*8*8*8" has 6 for a limit of 5.
  const Row rows[] = {
      {"free word empty",
       {{res::kIdcPagerFreeWord, ""}, {res::kIdcPagerMsgEnd, ""}},
       kNoFreeWord,
       res::kIdcPagerFreeWord},
      {"teikei empty before a long free word",
       {{res::kIdcPagerFreeWord, "*1*1*1"}, {res::kIdcPagerTeikei, ""}},
       "定型伝言文前値コマンドが未入力です。",
       res::kIdcPagerTeikei},
      {"end empty",
       {{res::kIdcPagerMsgEnd, ""}},
       "メッセージ終了コマンドが未入力です。",
       res::kIdcPagerMsgEnd},
      {"teikei over 4",
       {{res::kIdcPagerTeikei, "*4*4*"}},
       "4 文字以内で入力してください。",
       res::kIdcPagerTeikei},
      {"free end over 5",
       {{res::kIdcPagerFreeEnd, "*8*8*8"}},
       "5 文字以内で入力してください。",
       res::kIdcPagerFreeEnd},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_settings = DefaultSettings();
    // Region 3 makes the three command fields editable; under a preset they are greyed.
    m_settings.TeleMsgNo = 3;
    const AppSettings before = m_settings;
    RunCommand([&](Window& w) {
      // A switch changed along with the texts: it must survive the refusal in the dialog, yet not
      // reach the settings after Escape.
      headless::Click(w, res::kIdcPagerQuestion);
      for (const auto& [id, text] : row.typed) headless::Retype(w, id, text);
      m_backend.ExpectMessage(row.message, MessageKind::kExclamation);
      headless::Click(w, window::kIdOk);
      EXPECT_FALSE(w.IsEnded());
      EXPECT_EQ(w.Focus(), row.focus);
      for (const auto& [id, text] : row.typed) EXPECT_EQ(w.GetText(id), text);
      EXPECT_EQ(w.GetCheck(res::kIdcPagerQuestion), 1);
      headless::Escape(w);
    });
    EXPECT_EQ(m_settings, before);
    EXPECT_EQ(m_session.composerLists, ComposerLists::kBuilt);
  }
}

// Unlike the three commands, the free word end may be empty. Enter stores just as a click on OK
// does.
TEST_F(PagerSettingsTest, AnEmptyFreeWordEndIsAcceptedWithTheSwitches) {
  RunCommand([&](Window& w) {
    headless::Retype(w, res::kIdcPagerFreeEnd, "");
    headless::Click(w, res::kIdcPagerQuestion);
    headless::Click(w, res::kIdcPagerNttFirst);
    headless::Enter(w);
  });
  EXPECT_EQ(m_settings.TeleMsgFreeEnd, "");
  EXPECT_EQ(m_settings.TeleMsgMsgQuestion, 1);
  EXPECT_EQ(m_settings.NttFirstSet, 1);
}

// With region 5 no radio is checked, which CheckedRadio gives as 0. The refusal leaves the dialog
// open with the focus on the first radio, so choosing Kansai and pressing OK again stores 2.
TEST_F(PagerSettingsTest, ARegionThatNoRadioStandsForIsRefusedOnOk) {
  m_settings.TeleMsgNo = 5;
  RunCommand([&](Window& w) {
    EXPECT_EQ(test::CheckedRadio(w, res::kPagerRegionRadios), 0);
    EXPECT_FALSE(CommandsEnabled(w));
    m_backend.ExpectMessage("地域を選択してください。", MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    EXPECT_EQ(w.Focus(), res::kIdcPagerTokyo);
    headless::Click(w, res::kIdcPagerKansai);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.TeleMsgNo, 2);
}

// ---- the phrase dialog behind "ｶｽﾀﾑ" ----

class PhraseTest : public PagerSettingsTest {
 protected:
  // The button that opens the phrase dialog is visible only under region 3.
  PhraseTest() { m_settings.TeleMsgNo = 3; }

  // Opens the phrase dialog from the pager dialog, runs script in it, and
  // ends the pager dialog with endPager.
  void Customise(std::function<void(Window&)> script, int endPager = window::kIdCancel) {
    // Registered first although it opens second: the click inside the pager script brings it up.
    m_backend.OnDialog(res::kIddPhrases, std::move(script));
    RunCommand([&](Window& w) {
      headless::Click(w, res::kIdcPagerCustom);
      headless::Click(w, endPager);
    });
  }
  // The phrase fields have consecutive ids; k counts from 0, as the index into Sentence does.
  static int Edit(int k) { return res::kIdcPhraseFirst + k; }
};

TEST_F(PhraseTest, AnEmptyPhraseIsRefusedAndNothingIsStored) {
  const AppSettings before = m_settings;
  Customise([&](Window& w) {
    EXPECT_EQ(w.GetText(Edit(3)), Sj("ｲﾂﾓﾄｵﾘ"));
    // Three valid changes stand before the empty phrase, so a dialog that stored phrases one by
    // one until the refusal would fail the comparison at the end.
    for (int k = 0; k < 3; ++k) headless::Retype(w, Edit(k), "ABC");
    headless::Retype(w, Edit(3), "");
    m_backend.ExpectMessage(kEmptyPhrase, MessageKind::kPlain);
    headless::Click(w, window::kIdOk);
    EXPECT_FALSE(w.IsEnded());
    EXPECT_EQ(w.Focus(), Edit(3));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(w.GetText(Edit(k)), "ABC");
    headless::Escape(w);
  });
  EXPECT_EQ(m_settings, before);
}

TEST_F(PhraseTest, ResetFillsTheBuiltInPhrasesButOnlyOkStoresThem) {
  // "X" with length 1 differs from the built-in phrases, so it shows whether a reset was stored.
  m_settings.Sentence.assign(kPhraseCount, "X");
  m_settings.SentenceLength.assign(kPhraseCount, 1);
  const AppSettings before = m_settings;
  Customise([&](Window& w) {
    headless::Click(w, res::kIdcPhraseReset);
    EXPECT_EQ(w.GetText(Edit(9)), "?");
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(m_settings, before);

  Customise([&](Window& w) {
    headless::Click(w, res::kIdcPhraseReset);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.Sentence,
            std::vector<std::string>(kBuiltInPhrases.begin(), kBuiltInPhrases.end()));
  // Five half-width kana and three letters, one CP932 byte each, give 8.
  EXPECT_EQ(m_settings.SentenceLength[0], 8);  // "ｶｲｼｬﾆTEL"
}

// Phrase 2 changed: it stands although the pager dialog was cancelled, the
// form's lists are rebuilt, and the encoder finds the new phrase as code 23.
TEST_F(PhraseTest, AChangedPhraseStandsAfterCancelAndReachesTheEncoder) {
  m_settings.ExpansionSetting = 1;
  const std::string phrase = Sj("ﾏｯﾃﾙﾖ");
  OverLimitMessageBox reporter;
  // The same encoder is used before and after the change, so it has to work from the current
  // settings and not from a copy made here.
  PagerEncoder encoder(m_settings, m_send, reporter);
  ASSERT_GE(encoder.EncodeForCount(phrase, Carrier::kTeleMessage, 0), 0);
  // "*4*4" is the teikei command and 23 the code of phrase 2; before the change the text matches
  // no such phrase.
  EXPECT_EQ(m_send.CodeString.find("*4*423"), std::string::npos);

  Customise([&](Window& w) {
    headless::Retype(w, Edit(2), "ﾏｯﾃﾙﾖ");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.Sentence[2], phrase);
  EXPECT_EQ(m_settings.SentenceLength[2], 5);
  EXPECT_EQ(m_session.composerLists, ComposerLists::kStale);
  ASSERT_GE(encoder.EncodeForCount(phrase, Carrier::kTeleMessage, 0), 0);
  EXPECT_NE(m_send.CodeString.find("*4*423"), std::string::npos) << m_send.CodeString;
}

}  // namespace
}  // namespace beepline
