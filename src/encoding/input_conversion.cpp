/*
 * Converts CP932 text to half-width capitals and katakana while leaving protected fixed texts as
 * they stand. Both public conversions run through Convert, which cuts the text into characters,
 * marks the bytes that belong to a fixed text, and hands the unmarked characters to
 * ConvertCharacter. Two-byte characters are looked up in a sorted table built on first use from
 * the UTF-8 rows. Typed text may also take back the end of what stands before the caret, whereas a
 * whole text starts from nothing. KeptFixedTexts supplies the list of texts to protect and shares
 * its test of what is convertible with the same table.
 */
#include "encoding/input_conversion.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "encoding/catalogue.h"
#include "encoding/encoder.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

using sjis::literals::operator""_hw;

// One kana: the full-width katakana and its hiragana (UTF-8; "" where
// CP932 has none) and the half-width katakana they become (CP932). A kana
// without a half-width counterpart ("ヮ", "ヰ", "ヱ", "ヵ", "ヶ") has no row.
struct KanaRow {
  std::string_view katakana;
  std::string_view hiragana;
  // One byte, or two for a voiced or semi-voiced kana. The view points into a string literal, so
  // the lookup table can hold it for the life of the program.
  std::string_view halfWidth;
};

// clang-format off
constexpr KanaRow kKanaRows[] = {
    {"ァ", "ぁ", "ｧ"_hw},  {"ア", "あ", "ｱ"_hw},  {"ィ", "ぃ", "ｨ"_hw},  {"イ", "い", "ｲ"_hw},
    {"ゥ", "ぅ", "ｩ"_hw},  {"ウ", "う", "ｳ"_hw},  {"ェ", "ぇ", "ｪ"_hw},  {"エ", "え", "ｴ"_hw},
    {"ォ", "ぉ", "ｫ"_hw},  {"オ", "お", "ｵ"_hw},
    {"カ", "か", "ｶ"_hw},  {"ガ", "が", "ｶﾞ"_hw}, {"キ", "き", "ｷ"_hw},  {"ギ", "ぎ", "ｷﾞ"_hw},
    {"ク", "く", "ｸ"_hw},  {"グ", "ぐ", "ｸﾞ"_hw}, {"ケ", "け", "ｹ"_hw},  {"ゲ", "げ", "ｹﾞ"_hw},
    {"コ", "こ", "ｺ"_hw},  {"ゴ", "ご", "ｺﾞ"_hw},
    {"サ", "さ", "ｻ"_hw},  {"ザ", "ざ", "ｻﾞ"_hw}, {"シ", "し", "ｼ"_hw},  {"ジ", "じ", "ｼﾞ"_hw},
    {"ス", "す", "ｽ"_hw},  {"ズ", "ず", "ｽﾞ"_hw}, {"セ", "せ", "ｾ"_hw},  {"ゼ", "ぜ", "ｾﾞ"_hw},
    {"ソ", "そ", "ｿ"_hw},  {"ゾ", "ぞ", "ｿﾞ"_hw},
    {"タ", "た", "ﾀ"_hw},  {"ダ", "だ", "ﾀﾞ"_hw}, {"チ", "ち", "ﾁ"_hw},  {"ヂ", "ぢ", "ﾁﾞ"_hw},
    {"ッ", "っ", "ｯ"_hw},  {"ツ", "つ", "ﾂ"_hw},  {"ヅ", "づ", "ﾂﾞ"_hw}, {"テ", "て", "ﾃ"_hw},
    {"デ", "で", "ﾃﾞ"_hw}, {"ト", "と", "ﾄ"_hw},  {"ド", "ど", "ﾄﾞ"_hw},
    {"ナ", "な", "ﾅ"_hw},  {"ニ", "に", "ﾆ"_hw},  {"ヌ", "ぬ", "ﾇ"_hw},  {"ネ", "ね", "ﾈ"_hw},
    {"ノ", "の", "ﾉ"_hw},
    {"ハ", "は", "ﾊ"_hw},  {"バ", "ば", "ﾊﾞ"_hw}, {"パ", "ぱ", "ﾊﾟ"_hw}, {"ヒ", "ひ", "ﾋ"_hw},
    {"ビ", "び", "ﾋﾞ"_hw}, {"ピ", "ぴ", "ﾋﾟ"_hw}, {"フ", "ふ", "ﾌ"_hw},  {"ブ", "ぶ", "ﾌﾞ"_hw},
    {"プ", "ぷ", "ﾌﾟ"_hw}, {"ヘ", "へ", "ﾍ"_hw},  {"ベ", "べ", "ﾍﾞ"_hw}, {"ペ", "ぺ", "ﾍﾟ"_hw},
    {"ホ", "ほ", "ﾎ"_hw},  {"ボ", "ぼ", "ﾎﾞ"_hw}, {"ポ", "ぽ", "ﾎﾟ"_hw},
    {"マ", "ま", "ﾏ"_hw},  {"ミ", "み", "ﾐ"_hw},  {"ム", "む", "ﾑ"_hw},  {"メ", "め", "ﾒ"_hw},
    {"モ", "も", "ﾓ"_hw},
    {"ャ", "ゃ", "ｬ"_hw},  {"ヤ", "や", "ﾔ"_hw},  {"ュ", "ゅ", "ｭ"_hw},  {"ユ", "ゆ", "ﾕ"_hw},
    {"ョ", "ょ", "ｮ"_hw},  {"ヨ", "よ", "ﾖ"_hw},
    {"ラ", "ら", "ﾗ"_hw},  {"リ", "り", "ﾘ"_hw},  {"ル", "る", "ﾙ"_hw},  {"レ", "れ", "ﾚ"_hw},
    {"ロ", "ろ", "ﾛ"_hw},
    {"ワ", "わ", "ﾜ"_hw},  {"ヲ", "を", "ｦ"_hw},  {"ン", "ん", "ﾝ"_hw},
    {"ヴ", "",   "ｳﾞ"_hw},  // CP932 has no hiragana "ゔ"
    // The marks and the kana punctuation of the half-width set.
    {"ー", "",   "ｰ"_hw},  {"゛", "",   "ﾞ"_hw},  {"゜", "",   "ﾟ"_hw},  {"・", "",   "･"_hw},
    {"、", "",   "､"_hw},  {"。", "",   "｡"_hw},  {"「", "",   "｢"_hw},  {"」", "",   "｣"_hw},
};
// clang-format on

// The printable ASCII characters, for the full-width forms U+FF01..U+FF5E
// of 0x21..0x7E and the ideographic space.
constexpr std::string_view kAscii =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Decides which InputChanges flag is set, not how the character is converted; full-width katakana,
// letters, digits, signs and the blank share kFullWidth.
enum class Kind : std::uint8_t { kFullWidth, kHiragana };

// A two-byte CP932 character and what it becomes.
struct Mapping {
  // Lead byte in the high half, trail byte in the low half; the table is sorted and searched by
  // this value.
  std::uint16_t code;
  Kind kind;
  // May still be a lower-case letter, since the table maps "ａ" to "a"; ConvertCharacter raises it
  // to a capital.
  std::string_view halfWidth;
};

// Spreads the code point's bits over one, two or three bytes: U+3000 gives E3 80 80 and U+FF01
// gives EF BC 81.
std::string Utf8Of(char32_t c) {
  // Only the Basic Multilingual Plane is needed here.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The code of a UTF-8 character in CP932 when it is one two-byte character.
std::optional<std::uint16_t> TwoByteCode(std::string_view utf8) {
  // A row without hiragana ends here and adds no entry for it.
  if (utf8.empty()) return std::nullopt;
  const std::string cp932 = sjis::FromUtf8(utf8);
  // A result equal to the geta is refused although its size may fit, so that no row is keyed by a
  // substitute character.
  if (cp932.size() != 2 || cp932 == sjis::kGeta) return std::nullopt;
  // The casts to unsigned char matter because CP932 lead bytes are above 0x7F: where char is
  // signed, the sign bits would spill into the code. "ア", bytes 83 41, gives 0x8341. FindMapping
  // must build its key the same way.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(cp932[0]) << 8 |
                                    static_cast<unsigned char>(cp932[1]));
}

// The table keyed by CP932 code, made once from the readable rows above
// through the program's one UTF-8 to CP932 converter.
std::vector<Mapping> BuildMappings() {
  std::vector<Mapping> table;
  auto add = [&table](std::string_view utf8, Kind kind, std::string_view halfWidth) {
    if (const auto code = TwoByteCode(utf8)) table.push_back({*code, kind, halfWidth});
  };
  for (const KanaRow& row : kKanaRows) {
    add(row.katakana, Kind::kFullWidth, row.halfWidth);
    add(row.hiragana, Kind::kHiragana, row.halfWidth);
  }
  add(Utf8Of(0x3000), Kind::kFullWidth, kAscii.substr(0, 1));  // the ideographic space
  for (char32_t c = 0x21; c <= 0x7E; ++c) {
    // kAscii begins at 0x20, so a character sits at its code less 0x20. For c = 0x41 the key is
    // U+FF21 "Ａ" and the view is the one character at index 0x21, "A".
    add(Utf8Of(0xFF01 + (c - 0x21)), Kind::kFullWidth, kAscii.substr(c - 0x20, 1));
  }
  add(Utf8Of(0xFFE5), Kind::kFullWidth, kAscii.substr('\\' - 0x20, 1));  // "￥"
  // FindMapping's binary search depends on this order; a row added later must go in before the
  // sort.
  std::sort(table.begin(), table.end(),
            [](const Mapping& a, const Mapping& b) { return a.code < b.code; });
  return table;
}

// Returns null for a character that has no row, which includes every one-byte character. The table
// does not change once built, so the returned pointer stays valid.
const Mapping* FindMapping(std::string_view character) {
  static const std::vector<Mapping> table = BuildMappings();
  if (character.size() != 2) return nullptr;
  const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(character[0]) << 8 |
                                               static_cast<unsigned char>(character[1]));
  const auto it = std::lower_bound(table.begin(), table.end(), code,
                                   [](const Mapping& m, std::uint16_t c) { return m.code < c; });
  // lower_bound stops at the first code not below the one sought, which may belong to another
  // character, hence the test for equality.
  return it != table.end() && it->code == code ? &*it : nullptr;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Appends what one character becomes.
void ConvertCharacter(std::string_view character, std::string& out, InputChanges& changes) {
  // Half-width katakana are single bytes too and pass through here unchanged.
  if (character.size() == 1) {
    const char c = character[0];
    if (IsLower(c)) {
      out += static_cast<char>(c - 'a' + 'A');
      changes.lowerCase = true;
    } else {
      out += c;
    }
    return;
  }
  const Mapping* mapping = FindMapping(character);
  if (!mapping) {
    out += character;
    return;
  }
  if (mapping->kind == Kind::kHiragana) {
    changes.hiragana = true;
  } else {
    changes.fullWidth = true;
  }
  // Full-width "ａ" comes out as "A" and sets both fullWidth and lowerCase. The size test leaves
  // two-byte results such as "ｶﾞ" to the plain append.
  if (mapping->halfWidth.size() == 1 && IsLower(mapping->halfWidth[0])) {
    out += static_cast<char>(mapping->halfWidth[0] - 'a' + 'A');
    changes.lowerCase = true;
  } else {
    out += mapping->halfWidth;
  }
}

// Must agree with ConvertCharacter on what changes; otherwise KeptFixedTexts would leave out a
// text that needs protection.
bool Converts(std::string_view character) {
  return character.size() == 1 ? IsLower(character[0]) : FindMapping(character) != nullptr;
}

// The bytes where characters start.
std::vector<std::size_t> Boundaries(std::string_view text) {
  // A CP932 trail byte can equal an ASCII letter: "ア" is 83 41, and 41 alone is "A". Comparing and
  // converting from character starts keeps such a byte from being taken for a letter.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) starts.push_back(i);
  return starts;
}

// The longest end of before that begins some fixed text without finishing it.
std::size_t UnfinishedTail(std::string_view before, std::span<const std::string_view> fixedTexts) {
  std::size_t longest = 0;
  for (const std::string_view fixed : fixedTexts) longest = std::max(longest, fixed.size());
  // A text of one byte cannot be begun without being finished.
  if (longest < 2 || before.empty()) return 0;
  // Starts run from left to right, so the first match is the longest tail. With "m(__)m" fixed, a
  // before of "ABm(" fails at "ABm(" and "Bm(", then matches at "m(" and returns 2.
  for (const std::size_t start : Boundaries(before)) {
    const std::size_t length = before.size() - start;
    if (length >= longest) continue;
    const std::string_view tail = before.substr(start);
    for (const std::string_view fixed : fixedTexts) {
      if (fixed.size() > length && fixed.starts_with(tail)) return length;
    }
  }
  return 0;
}

// Whether a fixed text may stand unfinished at the end of what is converted.
enum class Unfinished { kKept, kConverted };

TypedInput Convert(std::string_view before, std::string_view typed,
                   std::span<const std::string_view> fixedTexts, Unfinished unfinished) {
  TypedInput result;
  result.reopened = UnfinishedTail(before, fixedTexts);
  // The copy joins the reopened tail and the typed text so that a fixed text can match across the
  // caret. The views and offsets below refer to it, so it must not change after this.
  std::string span(before.substr(before.size() - result.reopened));
  span += typed;
  const std::string_view text = span;
  const std::vector<std::size_t> starts = Boundaries(text);

  // Where a fixed text stands, or begins and runs on past the caret, its
  // characters are sendable as they are.
  std::vector<bool> kept(text.size(), false);
  for (const std::size_t start : starts) {
    for (const std::string_view fixed : fixedTexts) {
      const std::size_t n = std::min(fixed.size(), text.size() - start);
      // A fixed text longer than what is left can match only by its beginning, up to the end of
      // the text. Typed "m" thus stays while "m(__)m" is possible; if "a" follows, "m" is
      // reopened, "ma" no longer matches, and "MA" replaces it. With kConverted such a beginning
      // is not protected, and a whole text "m(" becomes "M(".
      if (n == 0 || (n < fixed.size() && unfinished == Unfinished::kConverted)) continue;
      if (text.compare(start, n, fixed, 0, n) != 0) continue;
      std::fill(kept.begin() + static_cast<std::ptrdiff_t>(start),
                kept.begin() + static_cast<std::ptrdiff_t>(start + n), true);
    }
  }

  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t start = starts[k];
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    const std::string_view character = text.substr(start, end - start);
    if (kept[start]) {
      result.text += character;
    } else {
      ConvertCharacter(character, result.text, result.changes);
    }
  }
  return result;
}

}  // namespace

TypedInput ConvertTyped(std::string_view before, std::string_view typed,
                        std::span<const std::string_view> fixedTexts) {
  return Convert(before, typed, fixedTexts, Unfinished::kKept);
}

std::string ConvertInput(std::string_view cp932, std::span<const std::string_view> fixedTexts,
                         InputChanges* changes) {
  // With nothing before the caret, reopened is 0 and the result covers the whole text.
  TypedInput converted = Convert({}, cp932, fixedTexts, Unfinished::kConverted);
  if (changes) *changes = converted.changes;
  // A member of a local is not moved by a plain return, so the move saves a copy of the string.
  return std::move(converted.text);
}

std::string ConvertInput(std::string_view cp932, bool* changed) {
  InputChanges changes;
  std::string text = ConvertInput(cp932, {}, &changes);
  if (changed) *changed = changes.Any();
  return text;
}

std::vector<std::string_view> KeptFixedTexts(const AppSettings& settings, Carrier carrier,
                                             NttPagerGroup group) {
  std::vector<std::string_view> texts;
  // Adds a text once, at its first convertible character: "pｳﾚｼｲ" qualifies by its "p". Texts that
  // conversion cannot alter are left out, as they need no protection.
  auto keepIfConverted = [&texts](std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) {
      const std::size_t next = sjis::NextCharacter(text, i);
      if (Converts(text.substr(i, next - i))) {
        texts.push_back(text);
        return;
      }
    }
  };
  if (carrier == Carrier::kNttDocomo) {
    for (std::size_t row = 0; row < NttFixedTable.size(); ++row) {
      if (NttGroupAccepts(group, static_cast<std::int16_t>(row))) {
        keepIfConverted(NttFixedTable[row].text);
      }
    }
    return texts;
  }
  // The Tele Message tables hold capitals and half-width katakana only.
  if (UsesOwnPhrases(settings)) {
    // The two containers are read in step, so the shorter one bounds the index.
    const std::size_t phrases = std::min(settings.Sentence.size(), settings.SentenceLength.size());
    for (std::size_t k = 0; k < phrases; ++k) {
      const int length = settings.SentenceLength[k];
      // The stored length counts bytes. A zero or negative one, or one beyond the string, drops
      // the phrase instead of being cut to fit.
      if (length <= 0 || static_cast<std::size_t>(length) > settings.Sentence[k].size()) continue;
      keepIfConverted(
          std::string_view(settings.Sentence[k]).substr(0, static_cast<std::size_t>(length)));
    }
  }
  return texts;
}

}  // namespace beepline
