// The phone book picker: the sorted book, OK, double-click and Cancel, and
// the book that opens and shuts once a second while it is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "phonebook/phone_book_picker_dlg.h"
#include "phonebook/phone_book_support.h"
#include "platform/headless/headless_backend.h"
#include "resources/phonebook_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::DoubleClick;
using headless::Escape;
using test::Entry;
using test::Rows;
using window::kIdCancel;
using window::kIdOk;

class PhoneBookPickerTest : public testing::Test {
 protected:
  // Runs the picker modally; script plays the user.
  int Run(std::vector<std::string> book, std::function<void(window::Window&)> script) {
    // Kept in a member so that Picked() can still be read after Run has returned.
    m_picker = std::make_unique<CPhoneBookPickerDlg>(std::move(book));
    // Has to be registered before DoModal, which returns only when the script has ended the
    // dialog.
    m_backend.OnDialog(res::kIddPhoneBookPicker, std::move(script));
    return m_picker->DoModal();
  }

  headless::HeadlessBackend m_backend;
  std::unique_ptr<CPhoneBookPickerDlg> m_picker;
};

// Sorted by CP932 bytes the rows are kBook[1], kBook[2], kBook[0], with first bytes 0x41, 0xB1 and
// 0xD4. The last entry here has no type code and is 40 bytes long.
const std::vector<std::string> kBook = {Entry("ﾔﾏﾀﾞ", "0312345678", "NTT3 "),
                                        Entry("Abe", "0471112222", "TELE2"),
                                        Entry("ｱｵｷ", "09099998888", "")};

TEST_F(PhoneBookPickerTest, ShowsTheBookSortedAndHandsBackTheWholeEntry) {
  struct Case {
    const char* name;
    std::function<void(window::Window&)> act;
    int result;
    std::string picked;
  };
  // The row numbers in the scripts are those of the sorted list: a double-click on row 2 gives
  // kBook[0]. OK without a selected row still ends with kIdOk, so a caller has to look for an
  // empty Picked() as well as for kIdCancel.
  const Case cases[] = {
      {"double-click", [](window::Window& w) { DoubleClick(w, res::kIdcPickerEntries, 2); }, kIdOk,
       kBook[0]},
      {"select and OK",
       [](window::Window& w) {
         headless::SelectRow(w, res::kIdcPickerEntries, 1);
         Click(w, kIdOk);
       },
       kIdOk, kBook[2]},
      {"OK without a row", [](window::Window& w) { Click(w, kIdOk); }, kIdOk, ""},
      {"Down from no row, then OK: the first row",
       [](window::Window& w) {
         headless::PressKey(w, res::kIdcPickerEntries, window::ListKey::kDown);
         Click(w, kIdOk);
       },
       kIdOk, kBook[1]},
      {"End, then OK: the last row",
       [](window::Window& w) {
         headless::PressKey(w, res::kIdcPickerEntries, window::ListKey::kEnd);
         Click(w, kIdOk);
       },
       kIdOk, kBook[0]},
      {"Cancel",
       [](window::Window& w) {
         headless::SelectRow(w, res::kIdcPickerEntries, 1);
         Click(w, kIdCancel);
       },
       kIdCancel, ""},
      {"Esc", [](window::Window& w) { Escape(w); }, kIdCancel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    const int result = Run(kBook, [&](window::Window& w) {
      shown = Rows(w, res::kIdcPickerEntries);
      // With no row selected at the start, OK alone picks nothing, and Down lands on row 0, not on
      // row 1.
      EXPECT_EQ(w.GetCurSel(res::kIdcPickerEntries), -1);
      c.act(w);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{kBook[1], kBook[2], kBook[0]}));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_picker->Picked(), c.picked);
  }
  EXPECT_EQ(kBook[0].size(), 45u);  // trailing blanks and all
}

TEST_F(PhoneBookPickerTest, AnEmptyBookGivesOkWithNothing) {
  EXPECT_EQ(Run({}, [](window::Window& w) { Click(w, kIdOk); }), kIdOk);
  EXPECT_EQ(m_picker->Picked(), "");
}

TEST_F(PhoneBookPickerTest, TheBookOpensAndShutsOnceASecondUntilItCloses) {
  // Created without a modal loop, so that the test itself can move the clock between looks at the
  // pictures.
  CPhoneBookPickerDlg picker(kBook);
  ASSERT_TRUE(picker.Create());
  // Both pictures at first, one on top of the other.
  EXPECT_TRUE(test::IsVisible(picker, res::kIdcPickerOpenBook));
  EXPECT_TRUE(test::IsVisible(picker, res::kIdcPickerClosedBook));
  for (int tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE(tick);
    m_backend.Advance(1000);
    // Odd ticks show the open book, even ones the closed. The first tick only has to hide the
    // closed picture, as both are visible before it.
    const bool open = tick % 2 == 1;
    EXPECT_EQ(test::IsVisible(picker, res::kIdcPickerOpenBook), open);
    EXPECT_EQ(test::IsVisible(picker, res::kIdcPickerClosedBook), !open);
  }
  // Destroyed by hand while the object still exists, so that its timer can be looked up
  // afterwards.
  picker.Destroy();
  EXPECT_FALSE(m_backend.HasTimer(picker, res::kTimerPickerBook));
}

TEST_F(PhoneBookPickerTest, WithoutATimerTheBookStandsStillAndThePickerWorks) {
  // Refused before Run, because the picker asks for the timer while it opens. The refusal costs
  // one message and the animation; picking still ends with kIdOk.
  m_backend.RefuseTimer(res::kTimerPickerBook);
  m_backend.ExpectMessage("ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。",
                          window::MessageKind::kExclamation);
  EXPECT_EQ(Run(kBook, [](window::Window& w) { DoubleClick(w, res::kIdcPickerEntries, 0); }),
            kIdOk);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(m_picker->Picked(), kBook[1]);
}

}  // namespace
}  // namespace beepline
