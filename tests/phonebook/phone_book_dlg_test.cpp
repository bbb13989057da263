// The phone book editor: its refusals in their order, entries built and
// read back byte for byte, editing in place, deleting, storing and Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "phonebook/phone_book_dlg.h"
#include "phonebook/phone_book_support.h"
#include "platform/headless/headless_backend.h"
#include "resources/phonebook_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::DoubleClick;
using headless::Escape;
using headless::Retype;
using headless::Text;
using test::Entry;
using test::Rows;
using test::Sj;
using window::MessageKind;

// Open creates the editor under test and replaces the one before it, so a reference from an
// earlier Open is dead once Open runs again. Results are read from the dialog itself, through
// IsEnded, Stored and AddressList.
class PhoneBookDlgTest : public testing::Test {
 protected:
  // Opens the editor on book, without a modal loop: the test is the user.
  CPhoneBookDlg& Open(std::vector<std::string> book = {}) {
    m_dlg = std::make_unique<CPhoneBookDlg>(std::move(book));
    EXPECT_TRUE(m_dlg->Create());
    return *m_dlg;
  }
  void Fill(std::string_view name, std::string_view number) {
    Retype(*m_dlg, res::kIdcBookName, name);
    Retype(*m_dlg, res::kIdcBookNumber, number);
  }

  // Declared before m_dlg because members are destroyed in reverse order: the dialog goes while
  // the backend still exists.
  headless::HeadlessBackend m_backend;
  std::unique_ptr<CPhoneBookDlg> m_dlg;
};

TEST_F(PhoneBookDlgTest, OpensEmptyOnNttBusinessWithTheEntriesSorted) {
  // The book goes in against the expected order, so an editor that leaves it unsorted fails. In
  // CP932 the A of Abe is 0x41 and the half-width ﾔ is 0xD4, which puts Abe first by byte value.
  CPhoneBookDlg& dlg = Open({Entry("ﾔﾏﾀﾞ", "111", "NTT1 "), Entry("Abe", "222", "TELE2")});
  EXPECT_EQ(
      Rows(dlg, res::kIdcBookEntries),
      (std::vector<std::string>{Entry("Abe", "222", "TELE2"), Entry("ﾔﾏﾀﾞ", "111", "NTT1 ")}));
  EXPECT_EQ(dlg.GetCurSel(res::kIdcBookEntries), -1);
  EXPECT_EQ(Text(dlg, res::kIdcBookName), "");
  EXPECT_EQ(test::CheckedRadio(dlg, res::kBookCarrierRadios), res::kIdcBookNtt);
  EXPECT_EQ(dlg.GetCheck(res::kIdcBookBusiness), 1);
  EXPECT_TRUE(test::IsVisible(dlg, res::kIdcBookFace));
  EXPECT_FALSE(test::IsVisible(dlg, res::kIdcBookNormal));
  EXPECT_EQ(dlg.GetCheck(res::kIdcBookNormal) + dlg.GetCheck(res::kIdcBookExpanded), 0);

  // The carrier radios swap the two groups; the hidden one keeps its mark.
  Click(dlg, res::kIdcBookFace);
  Click(dlg, res::kIdcBookTele);
  EXPECT_FALSE(test::IsVisible(dlg, res::kIdcBookBusiness));
  EXPECT_TRUE(test::IsVisible(dlg, res::kIdcBookNormal));
  EXPECT_TRUE(test::IsVisible(dlg, res::kIdcBookExpanded));
  Click(dlg, res::kIdcBookNtt);
  EXPECT_TRUE(test::IsVisible(dlg, res::kIdcBookFace));
  EXPECT_EQ(dlg.GetCheck(res::kIdcBookFace), 1);
  EXPECT_FALSE(test::IsVisible(dlg, res::kIdcBookExpanded));
}

struct AddCase {
  const char* name;
  // Also the expected count after a refusal and, as rows count from 0, the index of the new row
  // after success.
  int entriesBefore;
  const char* typedName;  // UTF-8
  const char* typedNumber;
  const char* message;  // nullptr: accepted
  // For a refusal, 0 means that the focus stays on the button that was clicked; accepted cases do
  // not look at it.
  int focus;
};

// clang-format off
const AddCase kAddCases[] = {
  {"the 51st entry before any field",   50, "",  "",  "登録は５０人までです。", 0},
  {"both empty: only the name",          0, "",  "",  "名前を入力して下さい。", res::kIdcBookName},
  {"the number",                         0, "ｱ", "",  "ﾎﾟｹﾍﾞﾙ番号を入力して下さい。", res::kIdcBookNumber},
  {"an empty number before a long name", 0, "ABCDEFGHIJKLMNOPQRSTU", "", "ﾎﾟｹﾍﾞﾙ番号を入力して下さい。", res::kIdcBookNumber},
  {"21 half-width bytes",                0, "ABCDEFGHIJKLMNOPQRSTU", "1", "名前は半角２０文字以内です。", res::kIdcBookName},
  {"11 full-width characters",           0, "あいうえおかきくけこさ", "1", "名前は半角２０文字以内です。", res::kIdcBookName},
  {"a name before a long number",        0, "ABCDEFGHIJKLMNOPQRSTU", "012345678901234567890", "名前は半角２０文字以内です。", res::kIdcBookName},
  {"a 21-byte number",                   0, "ｱ", "012345678901234567890", "電話番号は20文字以内です。", res::kIdcBookNumber},
  {"20 half-width bytes",                0, "ABCDEFGHIJKLMNOPQRST", "01234567890123456789", nullptr, 0},
  {"10 full-width characters",           0, "あいうえおかきくけこ", "1", nullptr, 0},
  {"the 50th entry",                    49, "ｱ", "1", nullptr, 0},
};
// clang-format on

TEST_F(PhoneBookDlgTest, AddRefusesInItsOrderAndCountsBytes) {
  // Cases with two faults pin the order of the checks: full book, empty name, empty number, name
  // length, number length. A 21-letter name with no number draws the message about the number, but
  // with a 21-digit number it draws the one about the name. Lengths count CP932 bytes: 11
  // full-width characters make 22 and are refused, 10 make exactly 20 and pass.
  for (const AddCase& c : kAddCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> book;
    for (int i = 0; i < c.entriesBefore; ++i)
      book.push_back(Entry("N" + std::to_string(i), "1", "NTT1 "));
    CPhoneBookDlg& dlg = Open(book);
    Fill(c.typedName, c.typedNumber);
    // With the focus on the button beforehand, a refusal that leaves it alone can be told from one
    // that moves it to a field.
    dlg.UserFocus(res::kIdcBookAdd);
    if (c.message) m_backend.ExpectMessage(c.message, MessageKind::kExclamation);
    Click(dlg, res::kIdcBookAdd);
    m_backend.VerifyExpectationsMet();
    if (c.message) {
      EXPECT_EQ(dlg.GetCount(res::kIdcBookEntries), c.entriesBefore);
      EXPECT_EQ(dlg.Focus(), c.focus ? c.focus : res::kIdcBookAdd);
      EXPECT_EQ(Text(dlg, res::kIdcBookName), c.typedName);  // nothing typed is lost
    } else {
      // At the end, selected, the fields cleared for the next entry.
      ASSERT_EQ(dlg.GetCount(res::kIdcBookEntries), c.entriesBefore + 1);
      EXPECT_EQ(dlg.GetRowText(res::kIdcBookEntries, c.entriesBefore),
                Entry(c.typedName, c.typedNumber, "NTT1 "));
      // 20 bytes of name, 20 of number and the 5 of "NTT1 ", whose last blank counts. The code
      // comes from the opening state, NTT with the business group checked.
      EXPECT_EQ(dlg.GetRowText(res::kIdcBookEntries, c.entriesBefore).size(), 45u);
      EXPECT_EQ(dlg.GetCurSel(res::kIdcBookEntries), c.entriesBefore);
      EXPECT_EQ(Text(dlg, res::kIdcBookName), "");
      EXPECT_EQ(Text(dlg, res::kIdcBookNumber), "");
    }
  }
}

struct RoundTripCase {
  const char* name;
  const char* typedName;
  const char* typedNumber;
  // Clicked after the fields are filled. The Tele radio has to precede its modes, which are hidden
  // while NTT is chosen.
  std::vector<int> clicks;  // radios, in order
  std::string entry;        // what "追加" stores
  const char* nameBack;     // what a double-click puts into the name field
  int carrier;              // and the radios it checks
  int groupOrMode;
  // Differs from entry where reading back loses or adds something: a name cut at two blanks comes
  // back shorter, and an entry without a type code returns with TELE1, since the double-click
  // checks the normal mode.
  std::string putBack;  // what "追加" then stores again
};

TEST_F(PhoneBookDlgTest, EntriesAreBuiltAndReadBackByBytes) {
  const RoundTripCase cases[] = {
      {"one inner blank stays",
       "ﾔﾏﾀﾞ ﾀﾛｳ",
       "0312345678",
       {res::kIdcBookFace},
       Entry("ﾔﾏﾀﾞ ﾀﾛｳ", "0312345678", "NTT3 "),
       "ﾔﾏﾀﾞ ﾀﾛｳ",
       res::kIdcBookNtt,
       res::kIdcBookFace,
       Entry("ﾔﾏﾀﾞ ﾀﾛｳ", "0312345678", "NTT3 ")},
      {"two blanks cut the name",
       "ﾔﾏﾀﾞ  ﾀﾛｳ",
       "0312345678",
       {res::kIdcBookNoGroup},
       Entry("ﾔﾏﾀﾞ  ﾀﾛｳ", "0312345678", "NTT5 "),
       "ﾔﾏﾀﾞ",
       res::kIdcBookNtt,
       res::kIdcBookNoGroup,
       Entry("ﾔﾏﾀﾞ", "0312345678", "NTT5 ")},
      {"Tele expanded",
       "鈴木",
       "0471112222",
       {res::kIdcBookTele, res::kIdcBookExpanded},
       Entry("鈴木", "0471112222", "TELE2"),
       "鈴木",
       res::kIdcBookTele,
       res::kIdcBookExpanded,
       Entry("鈴木", "0471112222", "TELE2")},
      {"Tele without a mode: 40 bytes, normal",
       "ｻﾄｳ",
       "0471112222",
       {res::kIdcBookTele},
       Entry("ｻﾄｳ", "0471112222", ""),
       "ｻﾄｳ",
       res::kIdcBookTele,
       res::kIdcBookNormal,
       Entry("ｻﾄｳ", "0471112222", "TELE1")},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPhoneBookDlg& dlg = Open();
    Fill(c.typedName, c.typedNumber);
    for (int radio : c.clicks) Click(dlg, radio);
    Click(dlg, res::kIdcBookAdd);
    ASSERT_EQ(Rows(dlg, res::kIdcBookEntries), std::vector<std::string>{c.entry});
    // Elsewhere first, so that the double-click has something to set.
    Click(dlg, c.carrier == res::kIdcBookNtt ? res::kIdcBookTele : res::kIdcBookNtt);

    DoubleClick(dlg, res::kIdcBookEntries, 0);
    EXPECT_EQ(Text(dlg, res::kIdcBookName), c.nameBack);
    EXPECT_EQ(Text(dlg, res::kIdcBookNumber), c.typedNumber);
    EXPECT_EQ(test::CheckedRadio(dlg, res::kBookCarrierRadios), c.carrier);
    EXPECT_EQ(dlg.GetCheck(c.groupOrMode), 1);
    EXPECT_TRUE(test::IsVisible(dlg, c.groupOrMode));
    // Out of the list; only "追加" brings it back.
    EXPECT_EQ(dlg.GetCount(res::kIdcBookEntries), 0);
    // Delete and Store are both off while the entry is held only by the fields: storing at this
    // point would leave it out of the book.
    EXPECT_FALSE(test::IsEnabled(dlg, res::kIdcBookDelete));
    EXPECT_FALSE(dlg.UserClick(res::kIdcBookStore));
    Click(dlg, res::kIdcBookAdd);
    EXPECT_TRUE(test::IsEnabled(dlg, res::kIdcBookStore));
    EXPECT_EQ(Rows(dlg, res::kIdcBookEntries), std::vector<std::string>{c.putBack});
  }
}

TEST_F(PhoneBookDlgTest, AnEditedEntryGoesBackWhereItWasAndNewOnesAtTheEnd) {
  // Opening sorts the book to A, B, C, so row 1 is B and not A as in this list.
  const std::vector<std::string> book = {Entry("C", "3", "NTT1 "), Entry("A", "1", "NTT1 "),
                                         Entry("B", "2", "NTT1 ")};
  CPhoneBookDlg& dlg = Open(book);
  // A, B, C: take B out, then double-click C while B is out: B is gone and
  // the fields hold C.
  DoubleClick(dlg, res::kIdcBookEntries, 1);
  // Row 1 is now C, which moved up from row 2 when B left.
  DoubleClick(dlg, res::kIdcBookEntries, 1);
  EXPECT_EQ(Text(dlg, res::kIdcBookName), "C");
  EXPECT_EQ(Rows(dlg, res::kIdcBookEntries), std::vector<std::string>{Entry("A", "1", "NTT1 ")});
  Retype(dlg, res::kIdcBookName, "Z");
  Click(dlg, res::kIdcBookAdd);
  Fill("0", "9");
  Click(dlg, res::kIdcBookAdd);
  // Z takes row 1, the place C had when it was taken out. "0" was typed with nothing taken out, so
  // it goes to the end although it sorts before A: adding does not sort.
  const std::vector<std::string> stored = {Entry("A", "1", "NTT1 "), Entry("Z", "3", "NTT1 "),
                                           Entry("0", "9", "NTT1 ")};
  EXPECT_EQ(Rows(dlg, res::kIdcBookEntries), stored);

  Click(dlg, res::kIdcBookStore);
  EXPECT_TRUE(dlg.IsEnded());
  ASSERT_TRUE(dlg.Stored());
  EXPECT_EQ(dlg.AddressList(), stored);  // in the order shown
  // Opened again, the new entries are sorted in.
  CPhoneBookDlg& again = Open(m_dlg->AddressList());
  // dlg is dead by now: Open received the stored list in its by-value parameter, then destroyed
  // the old editor. Sorting happens on opening, and the digit 0 (0x30) comes before A (0x41).
  EXPECT_EQ(Rows(again, res::kIdcBookEntries),
            (std::vector<std::string>{Entry("0", "9", "NTT1 "), Entry("A", "1", "NTT1 "),
                                      Entry("Z", "3", "NTT1 ")}));
}

TEST_F(PhoneBookDlgTest, DeleteAsksAndEscDropsEveryChange) {
  CPhoneBookDlg& dlg = Open({Entry("A", "1", "NTT1 "), Entry("B", "2", "TELE1")});
  m_backend.ExpectMessage("削除するリストを選択して下さい。", MessageKind::kExclamation);
  Click(dlg, res::kIdcBookDelete);
  headless::SelectRow(dlg, res::kIdcBookEntries, 0);
  // The last argument is the answer the user gives. No keeps both rows; only the second round,
  // answered Yes, deletes.
  m_backend.ExpectMessage("削除しますか？", MessageKind::kQuestion, window::kIdNo);
  Click(dlg, res::kIdcBookDelete);
  EXPECT_EQ(dlg.GetCount(res::kIdcBookEntries), 2);
  m_backend.ExpectMessage("削除しますか？", MessageKind::kQuestion, window::kIdYes);
  Click(dlg, res::kIdcBookDelete);
  EXPECT_EQ(Rows(dlg, res::kIdcBookEntries), std::vector<std::string>{Entry("B", "2", "TELE1")});
  Escape(dlg);
  m_backend.VerifyExpectationsMet();
  EXPECT_TRUE(dlg.IsEnded());
  // The row has already left the list box, but Stored() stays false, which is how the deletion
  // counts as dropped.
  EXPECT_FALSE(dlg.Stored());
}

TEST_F(PhoneBookDlgTest, StoreComesBeforeTheLengthCheckOfTheFields) {
  // Store hands over the listed entries first and checks the fields after that. So a 21-byte name
  // keeps the editor open with the focus on the name, while Stored() is already true and
  // AddressList holds the book without the typed entry. Ended and stored are separate states.
  CPhoneBookDlg& dlg = Open({Entry("A", "1", "NTT1 ")});
  Fill("ABCDEFGHIJKLMNOPQRSTU", "");  // typed, never added
  m_backend.ExpectMessage("20 文字以内で入力してください。", MessageKind::kExclamation);
  Click(dlg, res::kIdcBookStore);
  m_backend.VerifyExpectationsMet();
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(dlg.Focus(), res::kIdcBookName);
  EXPECT_TRUE(dlg.Stored());
  EXPECT_EQ(dlg.AddressList(), std::vector<std::string>{Entry("A", "1", "NTT1 ")});
}

// Entries from a hand-edited file: shown, edited and stored as the bytes
// they have, whatever they are.
TEST_F(PhoneBookDlgTest, OddEntriesFromTheFileShowAndStayByteForByte) {
  // The first entry ends after 30 bytes, 20 of name and 10 of number. The last has full fields,
  // but its bytes are no valid text, so a conversion to UTF-8 and back could change them.
  const std::vector<std::string> odd = {
      Entry("ﾀﾅｶ", "0312345678", "").substr(0, 30),                // short: no type code
      Entry("ｷﾑﾗ", "0312345678", "NTT3 ") + "trailing",            // longer than 45 bytes
      Entry("ﾊﾔｼ", "0312345678", "XYZ12"),                         // no known type code
      std::string("\x81\x20\xFD\xFF", 4) + std::string(16, ' ') +  // not CP932
          sjis::PadRight("03\x80", 20) + "NTT2 ",
  };
  CPhoneBookDlg& dlg = Open(odd);
  EXPECT_EQ(dlg.GetCount(res::kIdcBookEntries), 4);
  Click(dlg, res::kIdcBookStore);
  std::vector<std::string> stored = dlg.AddressList();
  std::vector<std::string> expected = odd;
  // The editor sorts its rows, so the stored order may differ from that of odd. Sorting both sides
  // compares the entries alone.
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);

  // Taken out, each gives what its bytes hold.
  struct Back {
    std::string entry;
    // Raw CP932 bytes, compared with GetText and not with the UTF-8 that Text gives, because
    // odd[3] has no faithful UTF-8 form.
    std::string name, number;
    int carrier, groupOrMode;
  };
  // The NTT codes select a group: 1 business, 2 personal, 3 face, 5 none. The entries here without
  // an NTT code are read as Tele: no code gives normal, and XYZ12 gives expanded, as TELE2 does
  // with the same fifth byte. Bytes past 45 play no part.
  const Back backs[] = {
      {odd[0], Sj("ﾀﾅｶ"), "0312345678", res::kIdcBookTele, res::kIdcBookNormal},
      {odd[1], Sj("ｷﾑﾗ"), "0312345678", res::kIdcBookNtt, res::kIdcBookFace},
      {odd[2], Sj("ﾊﾔｼ"), "0312345678", res::kIdcBookTele, res::kIdcBookExpanded},
      {odd[3], std::string("\x81\x20\xFD\xFF", 4), "03\x80", res::kIdcBookNtt,
       res::kIdcBookPersonal},
  };
  for (const Back& b : backs) {
    SCOPED_TRACE(test::U8(b.entry));
    CPhoneBookDlg& d = Open(odd);
    // Sorting moves the entries, so the row is looked up by its bytes; -1 remains when none
    // matches, and the ASSERT then stops before the double-click.
    int row = -1;
    for (int i = 0; i < d.GetCount(res::kIdcBookEntries); ++i) {
      if (d.GetRowText(res::kIdcBookEntries, i) == b.entry) row = i;
    }
    ASSERT_GE(row, 0);
    DoubleClick(d, res::kIdcBookEntries, row);
    EXPECT_EQ(d.GetText(res::kIdcBookName), b.name);
    EXPECT_EQ(d.GetText(res::kIdcBookNumber), b.number);
    EXPECT_EQ(test::CheckedRadio(d, res::kBookCarrierRadios), b.carrier);
    EXPECT_EQ(d.GetCheck(b.groupOrMode), 1);
  }
}

}  // namespace
}  // namespace beepline
