// UTF-8 from outside: where it stops being UTF-8, and the one rule that
// makes any bytes a valid JSON string.
#include "shared/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace beepline {
namespace {

TEST(Utf8Test, TheFirstByteThatIsNoUtf8IsFound) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t errorAt;  // the size when all of it is UTF-8
  };
  const Case cases[] = {
      {"ascii", "abc", 3},
      {"katakana", "ｱｲｳ", 9},
      {"four bytes", "a\xF0\x9F\x98\x80", 5},
      {"a lone continuation byte", "ab\x80", 2},
      {"a cut character", "a\xE3\x81", 1},
      {"an overlong slash", "\xC0\xAF", 0},
      {"a surrogate", "x\xED\xA0\x80", 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"a byte no UTF-8 has", "ok\xFF", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ErrorAt(c.text), c.errorAt) << c.name;
    EXPECT_EQ(SplitUtf8(c.text).has_value(), c.errorAt == c.text.size()) << c.name;
  }
  const auto chars = SplitUtf8("aｱ");
  ASSERT_TRUE(chars);
  ASSERT_EQ(chars->size(), 2u);
  EXPECT_EQ((*chars)[1].offset, 1u);
  EXPECT_EQ((*chars)[1].length, 3u);
  EXPECT_EQ((*chars)[1].code, U'ｱ');
}

TEST(Utf8Test, TextThatIsNoUtf8IsTakenByteForByte) {
  // UTF-8 stays as it is; anything else is mapped whole, every byte from
  // 0x80 up as the code point of its value, so no two texts meet.
  EXPECT_EQ(AsUtf8("ｱｲｳ OK"), "ｱｲｳ OK");
  EXPECT_EQ(AsUtf8("NO CARRIER\xFF"), "NO CARRIER\xC3\xBF");
  EXPECT_EQ(AsUtf8("\xE3\x81 cut"), "\xC3\xA3\xC2\x81 cut");
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string mapped = AsUtf8(one);
    EXPECT_TRUE(SplitUtf8(mapped)) << b;
    const auto chars = SplitUtf8(mapped);
    ASSERT_TRUE(chars && chars->size() == 1) << b;
    EXPECT_EQ((*chars)[0].code, static_cast<char32_t>(b)) << b;
  }
}

}  // namespace
}  // namespace beepline
