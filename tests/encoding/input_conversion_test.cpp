#include "encoding/input_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/catalogue.h"
#include "encoding/encoder.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using test::Sj;
using test::U8;

// Where a text is typed: the carrier and NTT group whose fixed texts keep
// their characters, or none at all (the pager number).
enum class Context { kNone, kNttBusiness, kNttFace, kNttIllustration, kTele };

AppSettings DefaultSettings() {
  AppSettings settings;
  settings.Sentence.assign(kBuiltInPhrases.begin(), kBuiltInPhrases.end());
  for (const std::string& phrase : settings.Sentence) {
    settings.SentenceLength.push_back(static_cast<std::int16_t>(phrase.size()));
  }
  return settings;
}

std::vector<std::string_view> FixedTexts(const AppSettings& settings, Context context) {
  switch (context) {
    case Context::kNone:
      return {};
    case Context::kNttBusiness:
      return KeptFixedTexts(settings, Carrier::kNttDocomo, NttPagerGroup::kBusiness);
    case Context::kNttFace:
      return KeptFixedTexts(settings, Carrier::kNttDocomo, NttPagerGroup::kFace);
    case Context::kNttIllustration:
      return KeptFixedTexts(settings, Carrier::kNttDocomo, NttPagerGroup::kIllustration);
    case Context::kTele:
      return KeptFixedTexts(settings, Carrier::kTeleMessage, NttPagerGroup::kBusiness);
  }
  return {};
}

// Types text one character at a time, as the composer gets it.
std::string TypeEach(std::string_view cp932, std::span<const std::string_view> fixedTexts,
                     InputChanges* changes = nullptr) {
  std::string text;
  InputChanges all;
  for (std::size_t i = 0; i < cp932.size();) {
    const std::size_t next = sjis::NextCharacter(cp932, i);
    const TypedInput typed = ConvertTyped(text, cp932.substr(i, next - i), fixedTexts);
    text.resize(text.size() - typed.reopened);
    text += typed.text;
    all.fullWidth |= typed.changes.fullWidth;
    all.hiragana |= typed.changes.hiragana;
    all.lowerCase |= typed.changes.lowerCase;
    i = next;
  }
  if (changes) *changes = all;
  return text;
}

struct Changes {
  bool fullWidth;
  bool hiragana;
  bool lowerCase;
};

TEST(InputConversion, TheTable) {
  struct Row {
    const char* name;
    const char* input;
    Context context;
    const char* expected;
    Changes changes;
  };
  // clang-format off
  const Row rows[] = {
    {"full-width katakana",      "アイウエオカキクケコ", Context::kNone, "ｱｲｳｴｵｶｷｸｹｺ", {true, false, false}},
    {"the last row of kana",     "ワヲン",               Context::kNone, "ﾜｦﾝ",        {true, false, false}},
    {"voiced kana split",        "ガギグゲゴザジズゼゾ", Context::kNone, "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞ", {true, false, false}},
    {"more voiced kana",         "ダヂヅデドバビブベボヴ", Context::kNone, "ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞｳﾞ", {true, false, false}},
    {"semi-voiced kana split",   "パピプペポ",           Context::kNone, "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", {true, false, false}},
    {"small kana",               "ァィゥェォャュョッ",   Context::kNone, "ｧｨｩｪｫｬｭｮｯ", {true, false, false}},
    {"marks and punctuation",    "ー゛゜・、。「」",     Context::kNone, "ｰﾞﾟ･､｡｢｣",   {true, false, false}},
    {"hiragana",                 "こんにちは",           Context::kNone, "ｺﾝﾆﾁﾊ",      {false, true, false}},
    {"voiced hiragana",          "がっこうでぱん",       Context::kNone, "ｶﾞｯｺｳﾃﾞﾊﾟﾝ", {false, true, false}},
    {"small hiragana",           "ぁぃぅぇぉゃゅょっ",   Context::kNone, "ｧｨｩｪｫｬｭｮｯ", {false, true, false}},
    {"a mark typed on its own",  "か゛",                 Context::kNone, "ｶﾞ",         {true, true, false}},
    {"full-width capitals",      "ＴＥＬＡＺ",           Context::kNone, "TELAZ",      {true, false, false}},
    {"full-width digits",        "０１２３４５６７８９", Context::kNone, "0123456789", {true, false, false}},
    {"full-width signs",         "！？（）＃＊＄［］｛｝／－＆％；：，", Context::kNone, "!?()#*$[]{}/-&%;:,", {true, false, false}},
    {"ideographic space",        "ア　イ",               Context::kNone, "ｱ ｲ",        {true, false, false}},
    {"backslash and yen",        "＼￥",                 Context::kNone, "\\\\",       {true, false, false}},
    {"full-width tilde",         "～",                   Context::kNone, "~",          {true, false, false}},
    {"lower case",               "hello world",          Context::kNone, "HELLO WORLD", {false, false, true}},
    {"full-width lower case",    "ａｂｃ",               Context::kNone, "ABC",        {true, false, true}},
    {"mixed with sendable",      "TELください",          Context::kNone, "TELｸﾀﾞｻｲ",   {false, true, false}},
    // Already sendable, or without a counterpart: unchanged, no change reported.
    {"half-width stays",         "ｶﾞｯｺｳ TEL 123 ?!",     Context::kNone, "ｶﾞｯｺｳ TEL 123 ?!", {false, false, false}},
    {"signs without a code",     "~:,;^_'\"",            Context::kNone, "~:,;^_'\"",  {false, false, false}},
    {"kanji",                    "漢字",                 Context::kNone, "漢字",       {false, false, false}},
    {"kana without half-width",  "ヵヶヮヰヱゎゐゑ",     Context::kNone, "ヵヶヮヰヱゎゐゑ", {false, false, false}},
    {"other full-width letters", "αΩЖ〓",               Context::kNone, "αΩЖ〓",     {false, false, false}},
    {"the pager number",         "０３－１２３４",       Context::kNone, "03-1234",    {true, false, false}},
    // Lower-case letters in fixed messages that the group sends.
    {"faces in the face group",  "(^o^)(^_^)vm(__)m",    Context::kNttFace, "(^o^)(^_^)vm(__)m", {false, false, false}},
    {"words around a face",      "hi(^o^)bye",           Context::kNttFace, "HI(^o^)BYE", {false, false, true}},
    {"an o outside a face",      "hello",                Context::kNttFace, "HELLO",      {false, false, true}},
    {"faces in the business group", "(^o^)",             Context::kNttBusiness, "(^O^)",  {false, false, true}},
    {"illustration messages",    "pｳﾚｼｲbｵﾔｽﾐ",           Context::kNttIllustration, "pｳﾚｼｲbｵﾔｽﾐ", {false, false, false}},
    {"a p that begins no message", "up down",            Context::kNttIllustration, "UP DOWN", {false, false, true}},
    {"Tele Message has no lower case", "(^o^)pｳﾚｼｲ",     Context::kTele, "(^O^)Pｳﾚｼｲ",   {false, false, true}},
  };
  // clang-format on
  const AppSettings settings = DefaultSettings();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string_view> fixed = FixedTexts(settings, row.context);
    InputChanges changes;
    const std::string whole = ConvertInput(Sj(row.input), fixed, &changes);
    EXPECT_EQ(U8(whole), row.expected);
    EXPECT_EQ(changes.fullWidth, row.changes.fullWidth);
    EXPECT_EQ(changes.hiragana, row.changes.hiragana);
    EXPECT_EQ(changes.lowerCase, row.changes.lowerCase);
    // Typed key by key, the result is the same.
    InputChanges typedChanges;
    EXPECT_EQ(U8(TypeEach(Sj(row.input), fixed, &typedChanges)), row.expected);
    EXPECT_EQ(typedChanges.Any(), changes.Any());
  }
}

TEST(InputConversion, TheSimpleFormSaysWhetherAnythingChanged) {
  bool changed = true;
  EXPECT_EQ(ConvertInput(Sj("ｱｲｳ"), &changed), Sj("ｱｲｳ"));
  EXPECT_FALSE(changed);
  EXPECT_EQ(ConvertInput(Sj("あいう"), &changed), Sj("ｱｲｳ"));
  EXPECT_TRUE(changed);
  EXPECT_EQ(ConvertInput(Sj("(^o^)")), Sj("(^O^)"));  // no fixed text kept
  EXPECT_EQ(ConvertInput(""), "");
}

// A fixed text that the characters before the caret begin keeps them only
// until what is typed next shows that it is another word.
TEST(InputConversion, TypingDecidesAnUnfinishedFixedTextByWhatFollows) {
  struct Row {
    const char* name;
    Context context;
    std::vector<const char*> keys;
    std::vector<const char*> shown;  // after each key
  };
  // clang-format off
  const Row rows[] = {
    {"a face typed by hand", Context::kNttFace, {"(", "^", "o", "^", ")"},
     {"(", "(^", "(^o", "(^o^", "(^o^)"}},
    {"not a face after all", Context::kNttFace, {"(", "^", "o", "k"},
     {"(", "(^", "(^o", "(^OK"}},
    {"an m that begins no face", Context::kNttFace, {"m", "e"}, {"m", "ME"}},
    {"the second m begins one", Context::kNttFace, {"m", "m"}, {"m", "Mm"}},
    {"a p before kana", Context::kNttIllustration, {"p", "ｳ", "ﾚ"}, {"p", "pｳ", "pｳﾚ"}},
    {"a p that ends a word", Context::kNttIllustration, {"u", "p", " "}, {"U", "Up", "UP "}},
    {"full-width kana right after", Context::kNttIllustration, {"p", "ウ"}, {"p", "Pｳ"}},
  };
  // clang-format on
  const AppSettings settings = DefaultSettings();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string_view> fixed = FixedTexts(settings, row.context);
    std::string text;
    for (std::size_t k = 0; k < row.keys.size(); ++k) {
      const TypedInput typed = ConvertTyped(text, Sj(row.keys[k]), fixed);
      ASSERT_LE(typed.reopened, text.size());
      text.resize(text.size() - typed.reopened);
      text += typed.text;
      EXPECT_EQ(U8(text), row.shown[k]) << "after key " << k;
    }
  }
}

TEST(InputConversion, TheUsersOwnPhrasesKeepTheirCharacters) {
  AppSettings settings = DefaultSettings();
  settings.TeleMsgNo = static_cast<std::int16_t>(TeleRegion::kOther);
  settings.ExpansionSetting = 1;
  settings.Sentence[2] = Sj("おはよう");
  settings.SentenceLength[2] = static_cast<std::int16_t>(settings.Sentence[2].size());
  settings.Sentence[3] = Sj("ok");
  settings.SentenceLength[3] = 2;
  const std::vector<std::string_view> fixed =
      KeptFixedTexts(settings, Carrier::kTeleMessage, NttPagerGroup::kBusiness);
  // Only the phrases with characters that would change are kept.
  EXPECT_EQ(fixed.size(), 2u);
  EXPECT_EQ(U8(TypeEach(Sj("おはよう"), fixed)), "おはよう");
  EXPECT_EQ(U8(TypeEach(Sj("おはな"), fixed)), "ｵﾊﾅ");
  EXPECT_EQ(U8(TypeEach(Sj("ok good"), fixed)), "ok GOOD");
  // A whole text ends there: what begins a phrase at its end is no phrase.
  EXPECT_EQ(U8(ConvertInput(Sj("ok go"), fixed)), "ok GO");
  EXPECT_EQ(U8(TypeEach(Sj("ok go"), fixed)), "ok Go");  // the next key decides
  // Without the own phrases the encoder does not look for them.
  settings.ExpansionSetting = 0;
  EXPECT_TRUE(KeptFixedTexts(settings, Carrier::kTeleMessage, NttPagerGroup::kBusiness).empty());
  EXPECT_EQ(U8(TypeEach(Sj("おはよう"), {})), "ｵﾊﾖｳ");
}

// Every byte on its own: only a to z change.
TEST(InputConversion, EverySingleByteButLowerCaseStaysAsItIs) {
  for (int b = 0; b < 256; ++b) {
    const std::string input(1, static_cast<char>(b));
    const std::string expected =
        b >= 'a' && b <= 'z' ? std::string(1, static_cast<char>(b - 'a' + 'A')) : input;
    EXPECT_EQ(ConvertInput(input), expected) << "byte " << b;
  }
}

// What either carrier can send stays as it is, in free-word and numeric
// mode and in every fixed message that a group, mode or region sends.
TEST(InputConversion, EverySendableCharacterAndFixedMessageStays) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool sendable = FreeWordCode(Carrier::kNttDocomo, c) ||
                          FreeWordCode(Carrier::kTeleMessage, c) ||
                          NumericCode(NumericMap::kNtt, c) || NumericCode(NumericMap::kTele, c) ||
                          NumericCode(NumericMap::kKansai, c);
    if (sendable) {
      EXPECT_EQ(ConvertInput(std::string(1, c)), std::string(1, c)) << "byte " << b;
    }
  }

  const AppSettings settings = DefaultSettings();
  for (int group = 1; group <= 5; ++group) {
    const auto nttGroup = static_cast<NttPagerGroup>(group);
    const std::vector<std::string_view> fixed =
        KeptFixedTexts(settings, Carrier::kNttDocomo, nttGroup);
    for (std::size_t row = 0; row < NttFixedTable.size(); ++row) {
      if (!NttGroupAccepts(nttGroup, static_cast<std::int16_t>(row))) continue;
      const std::string_view text = NttFixedTable[row].text;
      SCOPED_TRACE(testing::Message() << "group " << group << " row " << row);
      EXPECT_EQ(ConvertInput(text, fixed), text);
      EXPECT_EQ(TypeEach(text, fixed), text);
    }
  }
  const std::vector<std::string_view> tele =
      KeptFixedTexts(settings, Carrier::kTeleMessage, NttPagerGroup::kBusiness);
  auto expectTeleRowsStay = [&](std::span<const FixedMessageRow> rows) {
    for (const FixedMessageRow& row : rows) {
      EXPECT_EQ(ConvertInput(row.text, tele), row.text) << U8(row.text);
      EXPECT_EQ(TypeEach(row.text, tele), row.text) << U8(row.text);
    }
  };
  expectTeleRowsStay(TeleFixedRows(TeleDisplayMode::kExpanded));
  expectTeleRowsStay(TeleUserTable);
  for (const auto& region : TeleRegionPhrases) expectTeleRowsStay(region);
}

// The one code point of a UTF-8 character, or 0.
char32_t CodePoint(std::string_view utf8) {
  if (utf8.size() == 3 && (static_cast<unsigned char>(utf8[0]) & 0xF0) == 0xE0) {
    return (char32_t{static_cast<unsigned char>(utf8[0]) & 0x0Fu} << 12) |
           (char32_t{static_cast<unsigned char>(utf8[1]) & 0x3Fu} << 6) |
           char32_t{static_cast<unsigned char>(utf8[2]) & 0x3Fu};
  }
  return 0;
}

// What Unicode says has a half-width form: the kana (but the few the
// half-width set lacks), the marks and punctuation of the half-width set,
// full-width ASCII, the ideographic space and the full-width yen sign.
bool HasHalfWidthForm(char32_t c) {
  const bool noHalfWidth = c == U'ヮ' || c == U'ヰ' || c == U'ヱ' || c == U'ゎ' || c == U'ゐ' ||
                           c == U'ゑ' || c == U'ヵ' || c == U'ヶ';
  if ((c >= U'ァ' && c <= U'ヶ') || (c >= U'ぁ' && c <= U'ん')) return !noHalfWidth;
  return c == U'ー' || c == U'゛' || c == U'゜' || c == U'・' || c == U'、' || c == U'。' ||
         c == U'「' || c == U'」' || c == 0x3000 || (c >= 0xFF01 && c <= 0xFF5E) || c == 0xFFE5;
}

// Every two-byte character against that reference: one with a half-width
// form becomes half-width characters (never more bytes), every other one
// stays as it is.
TEST(InputConversion, EveryTwoByteCharacterAgainstUnicodesHalfWidthForms) {
  int converted = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!sjis::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string input{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = sjis::ToUtf8(input);
      // CP932 holds a few characters twice; what the program gets from the
      // keyboard and the clipboard is always the first of them.
      const bool canonical = sjis::FromUtf8(utf8) == input;
      const std::string output = ConvertInput(input);
      SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail << " " << utf8);
      if (!canonical || !HasHalfWidthForm(CodePoint(utf8))) {
        EXPECT_EQ(output, input);
        continue;
      }
      ++converted;
      EXPECT_LE(output.size(), input.size());
      EXPECT_FALSE(output.empty());
      for (const char c : output) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE((b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF)) << "byte " << int{b};
      }
    }
  }
  // 81 katakana, 80 hiragana ("ゔ" is not in CP932), 8 marks, 94 full-width
  // ASCII, the ideographic space and the yen sign.
  EXPECT_EQ(converted, 81 + 80 + 8 + 94 + 1 + 1);
}

}  // namespace
}  // namespace beepline
