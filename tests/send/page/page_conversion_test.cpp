#include <gtest/gtest.h>

#include <string>

#include "send/page/page.h"
#include "support/test_text.h"

namespace beepline::page {
namespace {

using test::Sj;
using test::U8;

struct ConversionCase {
  const char* name;
  NumberFrom numberFrom;
  Carrier carrier;
  NttPagerGroup group;
  const char* number;  // as given and as converted (UTF-8)
  const char* message;
  const char* convertedNumber;
  const char* convertedMessage;
};

// clang-format off
const ConversionCase kCases[] = {
    {"hiragana", NumberFrom::kTyped, Carrier::kNttDocomo, NttPagerGroup::kBusiness,
     "0312345678", "あいう", "0312345678", "ｱｲｳ"},
    {"lower-case and full-width letters", NumberFrom::kTyped, Carrier::kNttDocomo,
     NttPagerGroup::kBusiness, "0312345678", "abcＡＢＣ１２３", "0312345678", "ABCABC123"},
    {"voiced katakana become two characters", NumberFrom::kTyped, Carrier::kTeleMessage,
     NttPagerGroup::kBusiness, "0312345678", "ガギパ", "0312345678", "ｶﾞｷﾞﾊﾟ"},
    {"a typed full-width number", NumberFrom::kTyped, Carrier::kNttDocomo,
     NttPagerGroup::kBusiness, "０３－１２３４", "ｱ", "03-1234", "ｱ"},
    // A picked number is used as the window uses it.
    {"a phone book number", NumberFrom::kPhoneBook, Carrier::kNttDocomo,
     NttPagerGroup::kBusiness, "０３", "ｱ", "０３", "ｱ"},
    // The face group sends "(^o^)" with its "o"; other groups have no such
    // fixed message, so there it is converted.
    {"the face group's fixed message", NumberFrom::kTyped, Carrier::kNttDocomo,
     NttPagerGroup::kFace, "0312345678", "(^o^)", "0312345678", "(^o^)"},
    {"the same text in the business group", NumberFrom::kTyped, Carrier::kNttDocomo,
     NttPagerGroup::kBusiness, "0312345678", "(^o^)", "0312345678", "(^O^)"},
    // What has no half-width form stays, for the check to refuse.
    {"a kanji", NumberFrom::kTyped, Carrier::kNttDocomo, NttPagerGroup::kBusiness,
     "0312345678", "あ漢", "0312345678", "ｱ漢"},
};
// clang-format on

TEST(ConvertPage, ConvertsAsTheWindowsEditsConvertTypedText) {
  const AppSettings settings;
  for (const ConversionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.to.number = Sj(c.number);
    page.to.carrier = c.carrier;
    page.to.group = c.group;
    page.message = Sj(c.message);
    const PageConversion conversion = ConvertPage(settings, page, c.numberFrom);
    EXPECT_EQ(U8(page.to.number), c.convertedNumber);
    EXPECT_EQ(U8(page.message), c.convertedMessage);
    EXPECT_EQ(conversion.number, std::string(c.number) != c.convertedNumber);
    EXPECT_EQ(conversion.message, std::string(c.message) != c.convertedMessage);
  }
}

// The converted page is what the check accepts; unconverted it refused it.
TEST(ConvertPage, AConvertedPageIsSendable) {
  const AppSettings settings;
  Page page;
  page.to.number = Sj("０３１２３４５６７８");
  page.message = Sj("あいう");
  EXPECT_TRUE(CheckPage(settings, page).Refused());
  ConvertPage(settings, page, NumberFrom::kTyped);
  const PageCheck check = CheckPage(settings, page);
  EXPECT_FALSE(check.Refused());
  EXPECT_EQ(check.send.CodeString, "*111213##");
}

}  // namespace
}  // namespace beepline::page
