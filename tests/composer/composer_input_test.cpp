// What the user types and pastes into the form: the input method's
// full-width text and lower-case letters converted in the number and the
// message, the status bar told once, and the edit menu on the form's edits.
#include <gtest/gtest.h>

#include <string>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/phonebook_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Command;
using headless::SelectText;
using headless::Text;
using headless::Type;
using test::Sj;
using test::U8;
using window::MessageKind;

constexpr const char* kOverLimit = "文字数がオーバーしています。";

class ComposerInputTest : public test::ComposerFixture {
 protected:
  window::FrameWindow& Frame() { return *m_app->Frame(); }
  std::string StatusMessage() { return U8(Frame().PaneText(0)); }
};

TEST_F(ComposerInputTest, TypedFullWidthAndLowerCaseBecomeWhatThePagerShows) {
  CBeeplineView& form = StartAndTick();
  Type(form, res::kIdcNumber, "０３－１２３４");
  EXPECT_EQ(Text(form, res::kIdcNumber), "03-1234");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  EXPECT_EQ(StatusMessage(), "全角文字を半角に変換しました。");

  Type(form, res::kIdcMessage, "てすと");
  EXPECT_EQ(Text(form, res::kIdcMessage), "ﾃｽﾄ");
  EXPECT_EQ(Text(form, res::kIdcCounter), "6/24");  // two digits a character
  EXPECT_EQ(StatusMessage(), "ひらがなを半角ｶﾀｶﾅに変換しました。");

  Type(form, res::kIdcMessage, "ok");
  EXPECT_EQ(Text(form, res::kIdcMessage), "ﾃｽﾄOK");
  EXPECT_EQ(Text(form, res::kIdcCounter), "10/24");
  EXPECT_EQ(StatusMessage(), "小文字を大文字に変換しました。");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));

  // Each kind is told once in a run.
  Frame().ShowIdlePrompt();
  Type(form, res::kIdcMessage, "あＡa");
  EXPECT_EQ(Text(form, res::kIdcMessage), "ﾃｽﾄOKｱAA");
  EXPECT_EQ(StatusMessage(), "ﾚﾃﾞｨ");
}

TEST_F(ComposerInputTest, APasteIsConvertedAndRunsTheCounterAsTypingDoes) {
  CBeeplineView& form = StartAndTick();
  m_backend.SetClipboardText("ＴＥＬください");
  SelectText(form, res::kIdcMessage, 0, 0);
  Command(Frame(), res::kCmdEditPaste);
  EXPECT_EQ(Text(form, res::kIdcMessage), "TELｸﾀﾞｻｲ");
  EXPECT_EQ(Send().MessageText, Sj("TELｸﾀﾞｻｲ"));
  EXPECT_EQ(Text(form, res::kIdcCounter), "4/24");  // the fixed message "TELｸﾀﾞｻｲ"
  // Two kinds at once in one message.
  EXPECT_EQ(StatusMessage(), "全角文字を半角に、ひらがなを半角ｶﾀｶﾅに変換しました。");

  // Into the number, with the number rule.
  m_backend.SetClipboardText("０９０１２３４５６７８");
  SelectText(form, res::kIdcNumber, 0, 0);
  Command(Frame(), res::kCmdEditPaste);
  EXPECT_EQ(Text(form, res::kIdcNumber), "09012345678");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
}

TEST_F(ComposerInputTest, WhatTheProgramSetsAndWhatIsAlreadySendableStays) {
  CBeeplineView& form = StartAndTick();
  // A saved message or a phone book entry is set by the program: unchanged.
  form.SetText(res::kIdcMessage, Sj("ｱいa"));
  EXPECT_EQ(Text(form, res::kIdcMessage), "ｱいa");
  EXPECT_EQ(Text(form, res::kIdcCounter), "ERROR");
  // Half-width text and characters without a half-width form as typed.
  form.SetText(res::kIdcMessage, "");
  Type(form, res::kIdcMessage, "ｶﾞｯｺｳ 1-2 漢");
  EXPECT_EQ(Text(form, res::kIdcMessage), "ｶﾞｯｺｳ 1-2 漢");
  EXPECT_EQ(Text(form, res::kIdcCounter), "ERROR");
  EXPECT_EQ(StatusMessage(), "ﾚﾃﾞｨ");
}

TEST_F(ComposerInputTest, TheFieldsOfTheDialogsAreNotConverted) {
  StartAndTick();
  m_backend.OnDialog(res::kIddPhoneBook, [](window::Window& dialog) {
    Type(dialog, res::kIdcBookName, "すずき");
    EXPECT_EQ(Text(dialog, res::kIdcBookName), "すずき");
    headless::Escape(dialog);
  });
  Command(Frame(), res::kCmdPhoneBook);
  EXPECT_EQ(StatusMessage(), "ﾚﾃﾞｨ");
}

TEST_F(ComposerInputTest, TheFaceGroupKeepsTheLowerCaseOfItsFaces) {
  CBeeplineView& form = StartAndTick();
  headless::Click(form, res::kIdcGroupFace);
  Type(form, res::kIdcMessage, "(^o^)hello");
  EXPECT_EQ(Text(form, res::kIdcMessage), "(^o^)HELLO");
  EXPECT_NE(Text(form, res::kIdcCounter), "ERROR");
  // The business group sends no face: its "o" is a letter like any other.
  form.SetText(res::kIdcMessage, "");
  headless::Click(form, res::kIdcGroupBusiness);
  Type(form, res::kIdcMessage, "(^o^)");
  EXPECT_EQ(Text(form, res::kIdcMessage), "(^O^)");
}

TEST_F(ComposerInputTest, ThePasteIsCutAtTheEditsLimitAfterTheConversion) {
  CBeeplineView& form = StartAndTick();
  const int limit = window::kDefaultEditLimit;
  m_backend.ExpectMessage(kOverLimit, MessageKind::kStop);
  form.SetText(res::kIdcMessage, std::string(static_cast<std::size_t>(limit - 1), 'A'));
  // "漢" needs two bytes and one is left: nothing goes in, nothing is counted.
  m_backend.SetClipboardText("漢");
  SelectText(form, res::kIdcMessage, limit - 1, limit - 1);
  Command(Frame(), res::kCmdEditPaste);
  EXPECT_EQ(form.GetText(res::kIdcMessage).size(), static_cast<std::size_t>(limit - 1));
  // "アイ" becomes "ｱｲ", of which "ｱ" fits; the counter runs again.
  m_backend.ExpectMessage(kOverLimit, MessageKind::kStop);
  m_backend.SetClipboardText("アイ");
  Command(Frame(), res::kCmdEditPaste);
  const std::string text = form.GetText(res::kIdcMessage);
  ASSERT_EQ(text.size(), static_cast<std::size_t>(limit));
  EXPECT_EQ(text.back(), Sj("ｱ")[0]);
}

TEST_F(ComposerInputTest, TheEditMenuCopiesCutsPastesAndUndoesInTheFormsEdits) {
  CBeeplineView& form = StartAndTick();
  window::FrameWindow& frame = Frame();
  auto enabled = [&](int command) { return frame.IsCommandEnabled(command); };
  Type(form, res::kIdcMessage, "ﾃｽﾄ");
  EXPECT_TRUE(enabled(res::kCmdEditUndo));
  EXPECT_FALSE(enabled(res::kCmdEditCopy));
  EXPECT_FALSE(enabled(res::kCmdEditPaste));

  SelectText(form, res::kIdcMessage, 0, 2);
  EXPECT_TRUE(enabled(res::kCmdEditCopy));
  EXPECT_TRUE(enabled(res::kCmdEditCut));
  Command(frame, res::kCmdEditCut);
  EXPECT_EQ(Text(form, res::kIdcMessage), "ﾄ");
  EXPECT_EQ(Text(form, res::kIdcCounter), "2/24");
  EXPECT_EQ(m_backend.ClipboardText(), "ﾃｽ");

  Command(frame, res::kCmdEditUndo);
  EXPECT_EQ(Text(form, res::kIdcMessage), "ﾃｽﾄ");
  EXPECT_EQ(Text(form, res::kIdcCounter), "6/24");

  // The number's own undo, copy and paste; the number rule runs.
  SelectText(form, res::kIdcNumber, 0, 0);
  EXPECT_FALSE(enabled(res::kCmdEditUndo));
  EXPECT_TRUE(enabled(res::kCmdEditPaste));
  m_backend.SetClipboardText("0312");
  Command(frame, res::kCmdEditPaste);
  EXPECT_EQ(Text(form, res::kIdcNumber), "0312");
  EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  Command(frame, res::kCmdEditUndo);
  EXPECT_EQ(Text(form, res::kIdcNumber), "");
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcSend));

  // A check box has the focus: the menu is grey again.
  headless::Click(form, res::kIdcNumeric);
  for (int command : {res::kCmdEditUndo, res::kCmdEditCut, res::kCmdEditCopy, res::kCmdEditPaste}) {
    EXPECT_FALSE(enabled(command)) << command;
  }
}

}  // namespace
}  // namespace beepline
