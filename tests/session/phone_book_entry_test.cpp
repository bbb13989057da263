/*
 * Pins down the fixed-width phone book entry: 20 bytes of name, 20 of number and up to 5 of type
 * code. Tables of literal entries check splitting and building, and built entries go back through
 * the split to show that the two agree. Type codes are first read from literals, then written and
 * read back. Widths count CP932 bytes, so Japanese text passes through Sj before it is padded or
 * compared.
 */
#include "session/phone_book_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_text.h"

namespace beepline {
namespace {

using test::Sj;

TEST(PhoneBookEntry, SplitTakesEachFieldAsFarAsTheEntryReaches) {
  // Four full-width characters and a blank take 9 bytes, so 11 more blanks fill the field.
  const std::string name = Sj("山田 太郎") + std::string(11, ' ');  // 20 bytes
  const std::string number = "0312345678          ";
  struct Case {
    const char* name;
    std::string entry;
    std::string nameField, numberField, typeCode;
  };
  // An entry may end anywhere: at 25 bytes the number field holds just its first 5, and at 4 bytes
  // the later fields are empty. A short field is returned without padding, and bytes past 45 are
  // dropped.
  const Case cases[] = {
      {"45 bytes", name + number + "NTT3 ", name, number, "NTT3 "},
      {"40 bytes: no type code", name + number, name, number, ""},
      {"a short type code", name + number + "TE", name, number, "TE"},
      {"cut inside the number", name + "03123", name, "03123", ""},
      {"cut inside the name", Sj("山田"), Sj("山田"), "", ""},
      {"empty", "", "", "", ""},
      {"longer than 45 bytes", name + number + "TELE2xyz", name, number, "TELE2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PhoneBookFields fields = SplitPhoneBookEntry(c.entry);
    EXPECT_EQ(fields.name, c.nameField);
    EXPECT_EQ(fields.number, c.numberField);
    EXPECT_EQ(fields.typeCode, c.typeCode);
  }
}

TEST(PhoneBookEntry, BuildPadsByBytesAndKeepsTheFieldsInPlace) {
  struct Case {
    const char* name;
    std::string entryName, number, typeCode;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", "ABC", "0312345678", "NTT1 ", "ABC                 0312345678          NTT1 "},
      {"full-width name counts two bytes a character", Sj("山田"), "1", "TELE2",
       Sj("山田") + std::string(16, ' ') + "1" + std::string(19, ' ') + "TELE2"},
      {"no type code: 40 bytes", "A", "1", "",
       "A" + std::string(19, ' ') + "1" + std::string(19, ' ')},
      {"fields of exactly 20 bytes", std::string(20, 'N'), std::string(20, '9'), "NTT5 ",
       std::string(20, 'N') + std::string(20, '9') + "NTT5 "},
      {"too long fields are cut at their width", std::string(25, 'N'), std::string(22, '9'),
       "TELE1x", std::string(20, 'N') + std::string(20, '9') + "TELE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string entry = BuildPhoneBookEntry(c.entryName, c.number, c.typeCode);
    EXPECT_EQ(entry, c.expected);
    // A name of 25 bytes was cut to 20 and cannot come back whole, so the round trip is checked
    // just for names that fit.
    if (c.entryName.size() <= kPhoneBookNameWidth) {
      EXPECT_EQ(NameOf(SplitPhoneBookEntry(entry).name), c.entryName);
    }
  }
}

// A name ends at two blanks in a row, a number at the first one. A field filled to its 20th byte
// has no end mark and is taken whole.
TEST(PhoneBookEntry, NameAndNumberComeOutOfTheirPaddedFields) {
  EXPECT_EQ(NameOf("YAMADA TARO         "), "YAMADA TARO");  // a single blank stays
  EXPECT_EQ(NameOf("A  B                "), "A");
  EXPECT_EQ(NameOf(std::string(20, 'N')), std::string(20, 'N'));
  EXPECT_EQ(PagerNumberOf("0312345678          "), "0312345678");
  EXPECT_EQ(PagerNumberOf("03 1234"), "03");
  EXPECT_EQ(PagerNumberOf(std::string(20, '9')), std::string(20, '9'));
  EXPECT_EQ(PagerNumberOf(""), "");
}

TEST(PhoneBookEntry, TypeCodesAreReadByPositionOnly) {
  struct Case {
    const char* code;
    Carrier carrier;
    std::optional<NttPagerGroup> group;
    TeleDisplayMode mode;
  };
  // A leading NTT, in capitals, makes the carrier NTT DoCoMo, and the fourth byte gives the group;
  // 9 is outside 1 to 5 and gives none. Other codes here count as Tele Message, where a 2 in the
  // fifth byte means expanded.
  const Case cases[] = {
      {"NTT1 ", Carrier::kNttDocomo, NttPagerGroup::kBusiness, TeleDisplayMode::kNormal},
      {"NTT3 ", Carrier::kNttDocomo, NttPagerGroup::kFace, TeleDisplayMode::kNormal},
      {"NTT5", Carrier::kNttDocomo, NttPagerGroup::kNoGroup, TeleDisplayMode::kNormal},
      {"NTT9 ", Carrier::kNttDocomo, std::nullopt, TeleDisplayMode::kNormal},
      {"NTT", Carrier::kNttDocomo, std::nullopt, TeleDisplayMode::kNormal},
      {"TELE1", Carrier::kTeleMessage, std::nullopt, TeleDisplayMode::kNormal},
      {"TELE2", Carrier::kTeleMessage, std::nullopt, TeleDisplayMode::kExpanded},
      {"XXXX2", Carrier::kTeleMessage, std::nullopt, TeleDisplayMode::kExpanded},
      {"", Carrier::kTeleMessage, std::nullopt, TeleDisplayMode::kNormal},
      {"ntt1 ", Carrier::kTeleMessage, std::nullopt, TeleDisplayMode::kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const PhoneBookType type = ReadTypeCode(c.code);
    EXPECT_EQ(type.carrier, c.carrier);
    EXPECT_EQ(type.group, c.group);
    EXPECT_EQ(type.mode, c.mode);
  }
  // What the editor writes reads back as what was chosen.
  for (int g = 1; g <= 5; ++g) {
    const auto group = static_cast<NttPagerGroup>(g);
    EXPECT_EQ(ReadTypeCode(NttTypeCode(group)).group, group);
  }
  EXPECT_EQ(ReadTypeCode(TeleTypeCode(TeleDisplayMode::kExpanded)).mode,
            TeleDisplayMode::kExpanded);
  EXPECT_EQ(TeleTypeCode(TeleDisplayMode::kNormal), "TELE1");
  // A zero value names no mode, so it yields an empty code and does not fall back to TELE1.
  EXPECT_EQ(TeleTypeCode(TeleDisplayMode{}), "");
  EXPECT_EQ(NttTypeCode(NttPagerGroup{}), "");
}

}  // namespace
}  // namespace beepline
