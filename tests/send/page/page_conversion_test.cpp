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

// A name is looked for as typed first, then as the window converts typed
// text: a full-width entry of its own stays findable.
TEST(PageConversionTest, ATypedNameFindsItsEntryAsTypedOrConverted) {
  AppSettings settings;
  const auto entry = [](const char* name, const char* number) {
    std::string field = Sj(name);
    field.resize(20, ' ');
    std::string digits = number;
    digits.resize(20, ' ');
    return field + digits + "NTT1 ";
  };
  settings.AddressList = {entry("ﾀﾅｶ", "0311111111"), entry("スズキ", "0322222222"),
                          entry("ｽｽﾞｷ", "0333333333")};
  struct Case {
    const char* typed;
    const char* number;  // found; empty: none
  };
  const Case cases[] = {
      {"ﾀﾅｶ", "0311111111"},
      {"タナカ", "0311111111"},  // converted: there is no full-width entry
      {"スズキ", "0322222222"},  // the full-width entry of that name
      {"ｽｽﾞｷ", "0333333333"},
      {"ヤマダ", ""},
  };
  for (const Case& c : cases) {
    const RecipientLookup lookup = FindTypedRecipient(settings, Sj(c.typed));
    EXPECT_EQ(lookup.found.has_value(), *c.number != '\0') << c.typed;
    if (lookup.found) {
      EXPECT_EQ(lookup.found->number, c.number) << c.typed;
    }
  }
}

}  // namespace
}  // namespace beepline::page
