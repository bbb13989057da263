#include "shared/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace beepline::sjis {
namespace {

using namespace literals;

TEST(HalfWidthLiteral, TurnsHalfWidthKatakanaAndAsciiIntoSingleBytes) {
  static_assert("ｶｲｼｬﾆTEL"_hw == "\xB6\xB2\xBC\xAC\xC6TEL");
  static_assert("｡"_hw == "\xA1" && "ﾟ"_hw == "\xDF");  // both ends of the range
  static_assert(""_hw.empty());
  static_assert("\\~"_hw == "\x5C\x7E");
}

struct RoundTrip {
  const char* name;
  std::string_view utf8;
  std::string_view cp932;
};

TEST(Conversion, RoundTripsTheCharactersTheProgramUses) {
  const RoundTrip cases[] = {
      {"ascii", "ABC 123;", "ABC 123;"},
      {"backslash and tilde stay themselves", "\\~", "\x5C\x7E"},
      {"half-width katakana", "ｱｲｳﾞｰ", "\xB1\xB2\xB3\xDE\xB0"},
      {"full-width kana and kanji", "送信を終了", "\x91\x97\x90\x4D\x82\xF0\x8F\x49\x97\xB9"},
      {"full-width symbols", "〓ＬＯＧ", "\x81\xAC\x82\x6B\x82\x6E\x82\x66"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUtf8(c.utf8), c.cp932);
    EXPECT_EQ(ToUtf8(c.cp932), c.utf8);
  }
}

TEST(Conversion, WhatCp932CannotHoldBecomesGeta) {
  EXPECT_EQ(FromUtf8("A\xF0\x9F\x98\x80"
                     "B"),
            std::string("A") + std::string(kGeta) + "B");
  EXPECT_EQ(FromUtf8("한"), kGeta);
  // Malformed UTF-8 loses only the broken sequence, not its neighbours.
  EXPECT_EQ(FromUtf8("A\xE3\x81"
                     "B"),
            std::string("A") + std::string(kGeta) + "B");
  EXPECT_EQ(FromUtf8("\xFF"), kGeta);
}

TEST(Conversion, BytesThatAreNotCp932BecomeReplacementCharacters) {
  EXPECT_EQ(ToUtf8("A\x81"), "A\xEF\xBF\xBD");    // a lead byte at the end
  EXPECT_EQ(ToUtf8("\x81 A"), "\xEF\xBF\xBD A");  // a lead byte without its trail
}

// Every ASCII and half-width katakana character, against the conversion
// the other way round (which always goes through iconv), alone and between
// neighbours of the other kind.
TEST(Conversion, EveryAsciiAndHalfWidthCharacterIsItsOneByte) {
  for (unsigned cp = 0; cp <= 0xFF9F; cp = cp == 0x7F ? 0xFF61 : cp + 1) {
    std::string utf8;
    if (cp < 0x80) {
      utf8 = std::string(1, static_cast<char>(cp));
    } else {
      utf8 = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    }
    const std::string byte(1, static_cast<char>(cp < 0x80 ? cp : cp - 0xFF61 + 0xA1));
    SCOPED_TRACE(cp);
    EXPECT_EQ(FromUtf8(utf8), byte);
    EXPECT_EQ(ToUtf8(byte), utf8);
    EXPECT_EQ(FromUtf8("A" + utf8 + "送"), "A" + byte + "\x91\x97");
  }
  // A sequence cut off at the end still becomes geta.
  EXPECT_EQ(FromUtf8("\xEF\xBD"), kGeta);
  EXPECT_EQ(FromUtf8("ｱ\xEF"), "\xB1" + std::string(kGeta));
}

// Text of ASCII and half-width katakana takes a direct path; anything else
// goes through the converter. The two must agree on every sequence that only
// looks like a half-width character: its neighbours in the code space, and
// bytes that are not continuation bytes but carry the same low bits. A "送"
// in front sends the whole line through the converter.
TEST(Conversion, SequencesNearTheHalfWidthRangeConvertAsTheConverterDoes) {
  const char* const sequences[] = {
      "\xEF\xBD\xA0",  // U+FF60, just below the range
      "\xEF\xBE\xA0",  // U+FFA0, just above it
      "\xEF\xBC\xA1",  // U+FF21, a full-width letter
      "\xEF\x3D\xA1",  // the low bits of U+FF61, middle byte not a continuation byte
      "\xEF\xFD\xA1",  // the same, a middle byte with both high bits set
      "\xEF\xBD\x21",  // last byte not a continuation byte
      "\xEF\xBE\xDF",  // the same, high bits set
      "\xEE\xBD\xA1",  // another lead byte
  };
  for (const char* sequence : sequences) {
    SCOPED_TRACE(testing::PrintToString(sequence));
    const std::string through = FromUtf8(std::string("送") + sequence + "A");
    EXPECT_EQ(FromUtf8(std::string(sequence) + "A"), through.substr(2));
  }
}

// Whole lines go through in one piece: long ones, and ones whose output is
// the largest that their input allows, come out whole.
TEST(Conversion, LongLinesAndTheLargestGrowthComeOutWhole) {
  const auto times = [](std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp932;
  };
  const std::string geta(kGeta);
  const Case cases[] = {
      {"64 KiB of half-width katakana", times("ｱﾞ", 11'000), times("\xB1\xDE", 11'000)},
      {"full-width after a long ASCII run", times("A", 70'000) + "送信",
       times("A", 70'000) + "\x91\x97\x90\x4D"},
      {"every byte broken: two bytes out for each", times("\xFF", 5'000), times(geta, 5'000)},
      {"a broken byte at the end of a long line", times("ｱ", 9'000) + "\xE3",
       times("\xB1", 9'000) + geta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUtf8(c.utf8), c.cp932);
  }
  // Every half-width byte grows to three; so does every bad byte.
  EXPECT_EQ(ToUtf8(times("\xB1", 30'000)), times("ｱ", 30'000));
  EXPECT_EQ(ToUtf8(times("\xFF", 20'000)), times("\xEF\xBF\xBD", 20'000));
}

TEST(PadRight, PadsToTheWidthAndKeepsLongerTextWhole) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 5), "abcdef");
  EXPECT_EQ(PadRight("", 0), "");
}

}  // namespace
}  // namespace beepline::sjis
