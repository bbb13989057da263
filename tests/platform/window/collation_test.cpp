// The one order of the program's sorted list boxes: ASCII case folded, then
// the bytes of the CP932 text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/window/collation.h"
#include "platform/window/window.h"
#include "support/test_text.h"

namespace beepline::window {
namespace {

using test::Sj;
using test::U8;

int Sign(int v) { return (v > 0) - (v < 0); }

struct PairCase {
  const char* name;
  const char* a;  // UTF-8
  const char* b;
  int order;  // -1: a first, 0: equal, 1: b first
};

// clang-format off
constexpr PairCase kPairs[] = {
  {"equal rows",                         "ｱｲｳ",  "ｱｲｳ",  0},
  {"case folds before bytes count",      "a",    "B",    -1},
  {"equal but for case: bytes decide",   "ABC",  "abc",  -1},
  {"a shorter prefix comes first",       "ab",   "abc",  -1},
  {"digits before letters",              "9",    "a",    -1},
  {"letters before full-width",          "z",    "Ａ",   -1},
  {"full-width before half-width kana",  "あ",   "ｱ",    -1},
  {"half-width kana before high kanji",  "ｱ",    "熙",   -1},
  // ア is 83 41 and ヂ is 83 61: their second bytes look like "A" and "a"
  // but belong to the characters, so they never fold.
  {"second bytes never fold",            "アB",  "ヂA",  -1},
  {"a letter after a two-byte char folds", "山a", "山B", -1},
};
// clang-format on

TEST(Collation, ComparesPairsInOneFixedOrder) {
  for (const PairCase& c : kPairs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(CompareListRows(Sj(c.a), Sj(c.b))), c.order);
    EXPECT_EQ(Sign(CompareListRows(Sj(c.b), Sj(c.a))), -c.order);
  }
}

constexpr ControlTemplate kListControls[] = {
    {30, ControlKind::kListBox, "", {5, 5, 100, 80}, kSorted},
};
constexpr DialogTemplate kListTemplate{502, WindowKind::kDialog, "List", 110,
                                       90,  "Terminal",          10,     kListControls};

TEST(Collation, ASortedListBoxKeepsItsRowsInThatOrderWhateverTheOrderAdded) {
  // As the user sees them: digits, Latin letters (case folded, then upper
  // case first), full-width names, half-width katakana, kanji whose first
  // byte lies above the half-width katakana.
  const std::vector<std::string> expected = {
      "0312345678", "090ｽｽﾞｷ", "abe",  "ADACHI", "Adachi", "adachi", "Baba",
      "ヤマダ",     "佐藤",    "山田", "ｱｲｻﾞﾜ",  "ｶﾄｳ",    "ﾔﾏﾀﾞ",   "熙",
  };
  headless::HeadlessBackend backend;
  Window w(kListTemplate);
  ASSERT_TRUE(w.Create());
  for (const char* row : {"ﾔﾏﾀﾞ", "Adachi", "熙", "佐藤", "0312345678", "adachi", "ｶﾄｳ", "Baba",
                          "ヤマダ", "ADACHI", "ｱｲｻﾞﾜ", "090ｽｽﾞｷ", "山田", "abe"}) {
    w.AddString(30, Sj(row));
  }
  std::vector<std::string> rows;
  for (int i = 0; i < w.GetCount(30); ++i) rows.push_back(U8(w.GetRowText(30, i)));
  EXPECT_EQ(rows, expected);
  w.Destroy();
}

}  // namespace
}  // namespace beepline::window
