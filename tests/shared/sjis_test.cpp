#include "shared/sjis.h"

#include <gtest/gtest.h>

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

TEST(PadRight, PadsToTheWidthAndKeepsLongerTextWhole) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 5), "abcdef");
  EXPECT_EQ(PadRight("", 0), "");
}

}  // namespace
}  // namespace beepline::sjis
