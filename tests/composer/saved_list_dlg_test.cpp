// The message confirmation and the saved message list as dialogs: what they
// show, how each way out ends them, and what the list hands back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "composer/message_confirm_dlg.h"
#include "composer/saved_list_dlg.h"
#include "platform/headless/headless_backend.h"
#include "resources/saved_list_resources.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::DoubleClick;
using headless::Escape;
using headless::SelectRow;
using headless::Text;
using test::Sj;
using test::U8;
using window::kIdCancel;
using window::kIdNo;
using window::kIdOk;
using window::kIdYes;
using window::MessageKind;
using Act = std::function<void(window::Window&)>;

// Going back ends the dialog with kIdOk, while registering ends it with kIdCancel, just as Esc
// does. The result of DoModal alone therefore cannot tell a registration from an Esc.
TEST(MessageConfirmDlgTest, ShowsTheMessageWithItsCodeAndEndsAsItsButtonsSay) {
  struct Case {
    const char* name;
    // How many messages are already saved, handed to the dialog's constructor; it decides whether
    // the register button is enabled.
    int saved;
    Act act;
    int result;
  };
  const Case cases[] = {
      {"戻る", 0, [](window::Window& w) { Click(w, res::kIdcConfirmBack); }, kIdOk},
      {"登録", 9, [](window::Window& w) { Click(w, res::kIdcConfirmRegister); }, kIdCancel},
      {"Esc", 0, [](window::Window& w) { Escape(w); }, kIdCancel},
      {"Esc while ten are saved", 10,
       [](window::Window& w) {
         EXPECT_FALSE(test::IsEnabled(w, res::kIdcConfirmRegister));
         Escape(w);
       },
       kIdCancel},
  };
  headless::HeadlessBackend backend;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sj converts the UTF-8 literal to the encoding the dialog takes; Text gives UTF-8 back, so
    // the expectation below is a plain literal.
    CMessageConfirmDlg dlg(Sj("ｱｲｳ"), "112131", c.saved);
    backend.OnDialog(res::kIddMessageConfirm, [&](window::Window& w) {
      EXPECT_EQ(Text(w, res::kIdcConfirmMessage), "ｱｲｳ");
      EXPECT_EQ(Text(w, res::kIdcConfirmCode), "112131");
      // Ten is the limit: with 9 saved there is room for one more and the button is enabled, with
      // 10 it is not.
      EXPECT_EQ(test::IsEnabled(w, res::kIdcConfirmRegister), c.saved < 10);
      c.act(w);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
}

// Converts UTF-8 literals to the encoding the list dialog works in and keeps their order, so the
// same helper writes both input and expected lists.
std::vector<std::string> Saved(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(Sj(s));
  return out;
}

// The input is deliberately out of order. Sorted, Latin letters come before half-width kana and ｱ
// before ｻ, so the first entry given ends up in row 2.
TEST(SavedListDlgTest, SortsDeletesAndHandsBackTheListInItsOrder) {
  const std::vector<std::string> saved = Saved({"ｻｷﾆｲｸ", "OKﾃﾞｽ", "ｱﾘｶﾞﾄｳ"});
  const std::vector<std::string> sorted = Saved({"OKﾃﾞｽ", "ｱﾘｶﾞﾄｳ", "ｻｷﾆｲｸ"});
  struct Case {
    const char* name;
    Act act;
    int result;
    // Compared only when the dialog ends with kIdOk; the cancelled cases leave it and the next
    // field empty.
    std::vector<std::string> handedBack;  // after OK
    std::string chosen;                   // UTF-8
  };
  headless::HeadlessBackend backend;
  // The row is captured by value because the returned function runs after this call has ended. The
  // backend is captured by reference and outlives every case.
  const auto deleteRow = [&backend](int row) {
    return [row, &backend](window::Window& w) {
      SelectRow(w, res::kIdcSavedMessages, row);
      // The answer has to be lined up before the click, since the question is asked while the
      // click is being handled.
      backend.ExpectMessage("削除しますか？", MessageKind::kQuestion, kIdYes);
      Click(w, res::kIdcSavedDelete);
    };
  };
  // Row numbers here count in the sorted list: double-clicking row 2 chooses ｻｷﾆｲｸ, and deleting
  // row 0 removes OKﾃﾞｽ.
  const Case cases[] = {
      {"OK without a change or a row", [](window::Window& w) { Click(w, kIdOk); }, kIdOk, sorted,
       ""},
      {"double-click", [](window::Window& w) { DoubleClick(w, res::kIdcSavedMessages, 2); }, kIdOk,
       sorted, "ｻｷﾆｲｸ"},
      {"delete, then OK",
       [&](window::Window& w) {
         deleteRow(0)(w);
         Click(w, kIdOk);
       },
       kIdOk, Saved({"ｱﾘｶﾞﾄｳ", "ｻｷﾆｲｸ"}), ""},
      {"delete, then Cancel",
       [&](window::Window& w) {
         deleteRow(0)(w);
         Click(w, kIdCancel);
       },
       kIdCancel,
       {},
       ""},
      {"delete, then Esc",
       [&](window::Window& w) {
         deleteRow(1)(w);
         Escape(w);
       },
       kIdCancel,
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSavedListDlg dlg(saved);
    backend.OnDialog(res::kIddSavedList, [&](window::Window& w) {
      std::vector<std::string> rows;
      // The rows are read before the case acts, so this checks the list as it opens.
      for (int i = 0; i < w.GetCount(res::kIdcSavedMessages); ++i) {
        rows.push_back(w.GetRowText(res::kIdcSavedMessages, i));
      }
      EXPECT_EQ(rows, sorted);
      // No row is selected at the start, which is why a plain OK leaves the chosen text empty.
      EXPECT_EQ(w.GetCurSel(res::kIdcSavedMessages), -1);
      c.act(w);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    if (c.result == kIdOk) {
      EXPECT_EQ(dlg.SavedMessages(), c.handedBack);
      EXPECT_EQ(U8(dlg.m_strChosen), c.chosen);
    }
    backend.VerifyExpectationsMet();
  }
}

// Create is used instead of DoModal, so the test can click on the open dialog directly, without a
// handler.
TEST(SavedListDlgTest, DeleteWithoutARowOrAnsweredNoDeletesNothing) {
  headless::HeadlessBackend backend;
  CSavedListDlg dlg(Saved({"ｱ", "ｲ"}));
  ASSERT_TRUE(dlg.Create());
  backend.ExpectMessage("削除するリストを選択して下さい。", MessageKind::kExclamation);
  Click(dlg, res::kIdcSavedDelete);
  // From here on a row is selected, so the second click brings the question instead of the request
  // to select one.
  SelectRow(dlg, res::kIdcSavedMessages, 0);
  backend.ExpectMessage("削除しますか？", MessageKind::kQuestion, kIdNo);
  Click(dlg, res::kIdcSavedDelete);
  backend.VerifyExpectationsMet();
  EXPECT_EQ(dlg.GetCount(res::kIdcSavedMessages), 2);
}

}  // namespace
}  // namespace beepline
