/*
 * Drives the dialog for the user's own message wordings through a headless window and checks its
 * two lists, the locking while a row is edited, and what OK and Cancel do to the settings. A
 * script double-clicks a row, retypes the wording and puts it back into the list; the settings
 * take the lists over on OK. One test goes on to save the settings to an ini document, to tie the
 * list rows to their keys.
 */
#include "encoding/dialogs/user_messages_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/user_messages_resources.h"
#include "session/settings_store.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using test::Sj;
using window::MessageKind;
using window::Window;

constexpr const char* kRestart = "変更した設定は、Beeplineの\n再起動後に有効になります。";

class UserMessagesTest : public testing::Test {
 protected:
  UserMessagesTest() : m_settings(DefaultSettings()) {}

  // Command 32773; OK is followed by the restart notice.
  void RunCommand(std::function<void(Window&)> script, bool expectNotice = true) {
    // The notice is expected before the command runs because it appears inside that call. Scripts
    // that cancel pass false, and a notice shown then is unexpected.
    if (expectNotice) m_backend.ExpectMessage(kRestart, MessageKind::kExclamation);
    m_backend.OnDialog(res::kIddUserMessages, std::move(script));
    UserMessagesCommand(m_settings, nullptr);
    m_backend.VerifyExpectationsMet();
  }

  // Double-clicks row, types utf8 as its wording and puts it back.
  static void EditRow(Window& w, int list, int row, const char* utf8) {
    headless::DoubleClick(w, list, row);
    headless::Retype(w, res::kIdcUserEdit, utf8);
    headless::Click(w, res::kIdcUserApply);
  }

  headless::HeadlessBackend m_backend;
  AppSettings m_settings;
};

TEST_F(UserMessagesTest, RowsAreTwelveByteLabelsFollowedByTheWording) {
  m_settings.AddMsgListNtt[5] = Sj("ｱｲｳ");
  m_settings.AddMsgListTele[69] = "XYZ";
  struct Row {
    int list;
    int row;
    const char* text;
  };
  // The NTT label is 12 bytes as it stands: nine half-width kana and marks, two digits and a
  // space. The Tele label has only 6 and is padded with six spaces. Tele numbers start at 31 and
  // keep two digits, so row 68 is 99 and row 69, which would be 100, reads 00.
  const Row rows[] = {
      {res::kIdcUserNttList, 0, "ﾕｰｻﾞｰﾃｲｷﾞ30 "},   {res::kIdcUserNttList, 5, "ﾕｰｻﾞｰﾃｲｷﾞ35 ｱｲｳ"},
      {res::kIdcUserNttList, 39, "ﾕｰｻﾞｰﾃｲｷﾞ69 "},  {res::kIdcUserTeleList, 0, "ｼﾞｻｸ31      "},
      {res::kIdcUserTeleList, 68, "ｼﾞｻｸ99      "}, {res::kIdcUserTeleList, 69, "ｼﾞｻｸ00      XYZ"},
  };
  RunCommand(
      [&](Window& w) {
        EXPECT_EQ(w.GetCount(res::kIdcUserNttList), 40);
        EXPECT_EQ(w.GetCount(res::kIdcUserTeleList), 70);
        EXPECT_TRUE(test::IsVisible(w, res::kIdcUserNttList));
        EXPECT_FALSE(test::IsVisible(w, res::kIdcUserTeleList));
        for (const Row& row : rows) {
          EXPECT_EQ(headless::RowText(w, row.list, row.row), row.text) << row.row;
        }
        headless::Click(w, window::kIdCancel);
      },
      false);
}

TEST_F(UserMessagesTest, EditingLocksOkAndTheRadiosUntilTheRowIsPutBack) {
  RunCommand([&](Window& w) {
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcUserApply));
    headless::DoubleClick(w, res::kIdcUserNttList, 5);
    EXPECT_EQ(headless::Text(w, res::kIdcUserLabel), "ﾕｰｻﾞｰﾃｲｷﾞ35 ");
    // While a row is out for editing, OK is locked so that a half-typed wording cannot be stored
    // or silently lost.
    EXPECT_FALSE(test::IsEnabled(w, window::kIdOk));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcUserNttRadio));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcUserTeleRadio));
    EXPECT_TRUE(test::IsEnabled(w, res::kIdcUserApply));
    headless::Retype(w, res::kIdcUserEdit, "ｶｲｷﾞﾁｭｳ");
    // Another row before "編集": the pending change is dropped.
    headless::DoubleClick(w, res::kIdcUserNttList, 6);
    EXPECT_EQ(headless::Text(w, res::kIdcUserEdit), "");
    headless::Retype(w, res::kIdcUserEdit, "ｶｲｷﾞﾁｭｳ");
    headless::Click(w, res::kIdcUserApply);
    EXPECT_EQ(headless::RowText(w, res::kIdcUserNttList, 6), "ﾕｰｻﾞｰﾃｲｷﾞ36 ｶｲｷﾞﾁｭｳ");
    EXPECT_EQ(headless::RowText(w, res::kIdcUserNttList, 5), "ﾕｰｻﾞｰﾃｲｷﾞ35 ");
    EXPECT_EQ(headless::Text(w, res::kIdcUserLabel), "");
    EXPECT_TRUE(test::IsEnabled(w, window::kIdOk));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcUserApply));
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.AddMsgListNtt[6], Sj("ｶｲｷﾞﾁｭｳ"));
  EXPECT_EQ(m_settings.AddMsgListNtt[5], "");
}

TEST_F(UserMessagesTest, OkStoresEverySlotAndTheLastTeleRowIsKeyTele100) {
  // An old wording in the slot shows that emptying a row clears the stored value instead of
  // leaving it alone.
  m_settings.AddMsgListNtt[3] = "OLD";
  RunCommand([&](Window& w) {
    EditRow(w, res::kIdcUserNttList, 5, "ﾐｰﾃｨﾝｸﾞ");  // slot of key NTT35
    EditRow(w, res::kIdcUserNttList, 3, "");         // emptied: the label alone
    EXPECT_EQ(headless::RowText(w, res::kIdcUserNttList, 3), "ﾕｰｻﾞｰﾃｲｷﾞ33 ");
    headless::Click(w, res::kIdcUserTeleRadio);
    EXPECT_FALSE(test::IsVisible(w, res::kIdcUserNttList));
    EditRow(w, res::kIdcUserTeleList, 69, "ｻｲｺﾞ");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.AddMsgListNtt.size(), 40u);
  EXPECT_EQ(m_settings.AddMsgListTele.size(), 70u);
  EXPECT_EQ(m_settings.AddMsgListNtt[3], "");

  profile::IniDocument ini;
  Save(m_settings, ini);
  EXPECT_EQ(ini.ReadString("AddMsgList", "NTT35", "-"), Sj("ﾐｰﾃｨﾝｸﾞ"));
  EXPECT_EQ(ini.ReadString("AddMsgList", "NTT33", "-"), "");
  // Row 69 is 31 + 69 = 100: the key keeps all three digits although the row's label shows 00.
  EXPECT_EQ(ini.ReadString("AddMsgList", "TELE100", "-"), Sj("ｻｲｺﾞ"));
}

TEST_F(UserMessagesTest, CancelInEitherStateChangesNothingAndShowsNoNotice) {
  const AppSettings before = m_settings;
  for (const bool editing : {false, true}) {
    RunCommand(
        [&](Window& w) {
          EditRow(w, res::kIdcUserNttList, 0, "ABC");
          // The second pass leaves a row open, the state in which OK is locked; Escape must still
          // close the dialog and drop the change already put into the list.
          if (editing) headless::DoubleClick(w, res::kIdcUserNttList, 1);
          headless::Escape(w);
        },
        false);
    EXPECT_EQ(m_settings, before);
  }
}

TEST_F(UserMessagesTest, OkWithoutAnEditStillShowsTheNotice) {
  const AppSettings before = m_settings;
  // The notice follows OK itself, not a difference in the settings.
  RunCommand([&](Window& w) { headless::Click(w, window::kIdOk); });
  EXPECT_EQ(m_settings, before);
}

}  // namespace
}  // namespace beepline
