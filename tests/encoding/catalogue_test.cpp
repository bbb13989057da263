/*
 * Checks the fixed-message tables of both carriers and the functions that choose rows from them.
 * The first tests compare placeholder rows with their slot numbers, using TwoDigits to build the
 * expected text and code. The next one compares the rows within each table, because a search that
 * takes the first match depends on their order. The last ones check which rows a display mode, a
 * region or a pager group lets through. The tests only read the tables, so they can run in any
 * order.
 */
#include "encoding/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_text.h"

namespace beepline {
namespace {

using test::Sj;
using test::U8;

// The remainder keeps the result at two digits: 31 gives "31", and slot 100 gives "00", as the
// last user slot is written.
std::string TwoDigits(int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", n % 100);
  return digits;
}

// Row numbers and slot numbers do not run in parallel. NTT rows 50 to 79 hold slots 40 to 69, and
// rows 80 to 89 hold slots 30 to 39, so slot 40 is row 50 but slot 30 is row 80.
TEST(Catalogue, PlaceholderRowsFollowTheirNumbers) {
  for (int k = 0; k < 30; ++k) {
    const FixedMessageRow& row = NttFixedTable[static_cast<std::size_t>(50 + k)];
    EXPECT_EQ(row.text, Sj("ﾕｰｻﾞｰﾃｲｷﾞ") + TwoDigits(40 + k)) << "row " << 50 + k;
    EXPECT_EQ(row.code, TwoDigits(40 + k));
  }
  for (int k = 0; k < 10; ++k) {
    const FixedMessageRow& row = NttFixedTable[static_cast<std::size_t>(80 + k)];
    EXPECT_EQ(row.text, Sj("ﾕｰｻﾞｰﾃｲｷﾞ") + TwoDigits(30 + k)) << "row " << 80 + k;
    EXPECT_EQ(row.code, TwoDigits(30 + k));
  }
  // Here row and slot differ by a constant 31. The last row, 69, is slot 100, with "00" in both
  // its text and its code.
  for (int i = 0; i < 70; ++i) {
    const FixedMessageRow& row = TeleUserTable[static_cast<std::size_t>(i)];
    EXPECT_EQ(row.text, Sj("ｼﾞｻｸ") + TwoDigits(31 + i)) << "row " << i;
    EXPECT_EQ(row.code, TwoDigits(31 + i));
  }
}

// Both ranges include their ends: 30 to 69 for NTT and 31 to 100 for the other carrier. A number
// outside them gives an empty string.
TEST(Catalogue, UserSlotPlaceholdersByNumber) {
  for (int slot = 30; slot <= 69; ++slot) {
    EXPECT_EQ(UserSlotPlaceholder(Carrier::kNttDocomo, slot), Sj("ﾕｰｻﾞｰﾃｲｷﾞ") + TwoDigits(slot));
  }
  for (int slot = 31; slot <= 100; ++slot) {
    EXPECT_EQ(UserSlotPlaceholder(Carrier::kTeleMessage, slot), Sj("ｼﾞｻｸ") + TwoDigits(slot));
  }
  // Written out in full so that the wrap from 100 to 00 is checked without relying on TwoDigits.
  EXPECT_EQ(UserSlotPlaceholder(Carrier::kTeleMessage, 100), Sj("ｼﾞｻｸ00"));
  // The values just outside each range, and 100, which is a slot only for the other carrier.
  for (const int slot : {-1, 29, 70, 100})
    EXPECT_EQ(UserSlotPlaceholder(Carrier::kNttDocomo, slot), "");
  for (const int slot : {0, 30, 101})
    EXPECT_EQ(UserSlotPlaceholder(Carrier::kTeleMessage, slot), "");
}

// A row whose text begins with the text of an earlier row could never be
// found: the earlier one would always win.
template <std::size_t N>
void ExpectNoRowHidden(const char* table, const std::array<FixedMessageRow, N>& rows,
                       std::vector<std::pair<std::size_t, std::size_t>> knownRepeats = {}) {
  for (std::size_t j = 0; j < N; ++j) {
    // Only earlier rows matter: "AB" before "ABC" hides the longer text, while "ABC" before "AB"
    // leaves both within reach.
    for (std::size_t i = 0; i < j; ++i) {
      // Equal texts count as well, since a text starts with itself.
      if (!rows[j].text.starts_with(rows[i].text)) continue;
      // A known repeat is listed as earlier row, then later row; the other way round it would not
      // match.
      const bool known = std::find(knownRepeats.begin(), knownRepeats.end(), std::pair{i, j}) !=
                         knownRepeats.end();
      EXPECT_TRUE(known) << table << ": row " << j << " \"" << U8(rows[j].text)
                         << "\" is hidden behind row " << i << " \"" << U8(rows[i].text) << "\"";
    }
  }
}

TEST(Catalogue, NoRowIsHiddenBehindAnEarlierOne) {
  // Rows 90 and 91 repeat rows 23 and 33; only the illustration group's
  // substitution reaches them.
  ExpectNoRowHidden("NttFixedTable", NttFixedTable, {{23, 90}, {33, 91}});
  ExpectNoRowHidden("TeleFixedTable", TeleFixedTable);
  ExpectNoRowHidden("TeleUserTable", TeleUserTable);
  ExpectNoRowHidden("Tokyo", TeleRegionPhrases[0]);
  ExpectNoRowHidden("Chubu", TeleRegionPhrases[1]);
  ExpectNoRowHidden("Kansai", TeleRegionPhrases[2]);
}

TEST(Catalogue, RowSequencesByModeAndRegion) {
  EXPECT_EQ(TeleFixedRows(TeleDisplayMode::kNormal).size(), 20u);
  EXPECT_EQ(TeleFixedRows(TeleDisplayMode::kExpanded).size(), 40u);
  EXPECT_EQ(TeleFixedRows(TeleDisplayMode{}).size(), 40u);  // any mode but normal
  // Both modes show 50 of the 70 user rows. Normal takes slots 31 to 80, from row 0; expanded
  // takes 51 to 100, from row 20, so slots 51 to 80 appear in both.
  const auto normal = TeleUserRows(TeleDisplayMode::kNormal);
  const auto expanded = TeleUserRows(TeleDisplayMode::kExpanded);
  EXPECT_EQ(U8(normal.front().text), "ｼﾞｻｸ31");
  EXPECT_EQ(U8(normal.back().text), "ｼﾞｻｸ80");
  EXPECT_EQ(normal.size(), 50u);
  EXPECT_EQ(U8(expanded.front().text), "ｼﾞｻｸ51");
  EXPECT_EQ(U8(expanded.back().text), "ｼﾞｻｸ00");
  EXPECT_EQ(expanded.size(), 50u);
  // Comparing addresses shows that the rows are the table itself and not a copy. A region number
  // outside 0 to 2 falls back to the first table.
  EXPECT_EQ(TeleRegionRows(0).data(), TeleRegionPhrases[0].data());
  EXPECT_EQ(TeleRegionRows(1).data(), TeleRegionPhrases[1].data());
  EXPECT_EQ(TeleRegionRows(2).data(), TeleRegionPhrases[2].data());
  EXPECT_EQ(TeleRegionRows(3).data(), TeleRegionPhrases[0].data());
  EXPECT_EQ(TeleRegionRows(-1).data(), TeleRegionPhrases[0].data());
}

// The cases sit on both sides of the range limits, where a wrong comparison would show.
TEST(Catalogue, GroupMembership) {
  struct Case {
    NttPagerGroup group;
    std::int16_t row;
    // The row used can differ from the row asked for: the illustration group turns 23 into 90 and
    // 33 into 91.
    int accepted;  // the row used, or -1
  };
  using G = NttPagerGroup;
  // Rows 50 to 79 are user slots, accepted for business but not for illustration. The last two
  // cases use bare group values, and the row comes back unchanged, even 23 and 90, which kNoGroup
  // refuses.
  const Case cases[] = {
      {G::kBusiness, 0, 0},
      {G::kBusiness, 29, 29},
      {G::kBusiness, 30, -1},
      {G::kBusiness, 49, -1},
      {G::kBusiness, 50, 50},
      {G::kBusiness, 79, 79},
      {G::kBusiness, 80, -1},
      {G::kBusiness, 90, -1},
      {G::kPersonal, 19, 19},
      {G::kPersonal, 20, -1},
      {G::kPersonal, 29, -1},
      {G::kPersonal, 30, 30},
      {G::kPersonal, 39, 39},
      {G::kPersonal, 40, -1},
      {G::kPersonal, 50, 50},
      {G::kPersonal, 80, -1},
      {G::kFace, 39, -1},
      {G::kFace, 40, 40},
      {G::kFace, 79, 79},
      {G::kFace, 80, -1},
      {G::kIllustration, 19, 19},
      {G::kIllustration, 20, -1},
      {G::kIllustration, 23, 90},
      {G::kIllustration, 33, 91},
      {G::kIllustration, 50, -1},
      {G::kIllustration, 89, -1},
      {G::kIllustration, 90, 90},
      {G::kIllustration, 119, 119},
      {G::kNoGroup, 20, -1},
      {G::kNoGroup, 23, -1},
      {G::kNoGroup, 39, -1},
      {G::kNoGroup, 40, 40},
      {G::kNoGroup, 89, 89},
      {G::kNoGroup, 90, -1},
      {G{}, 23, 23},
      {G{6}, 90, 90},
  };
  for (const Case& c : cases) {
    const std::optional<std::int16_t> got = NttGroupAccepts(c.group, c.row);
    // A refusal comes back as an empty optional; -1 can stand for it because no row has that
    // number.
    EXPECT_EQ(got.value_or(-1), c.accepted)
        << "group " << static_cast<int>(c.group) << ", row " << c.row;
  }
}

}  // namespace
}  // namespace beepline
