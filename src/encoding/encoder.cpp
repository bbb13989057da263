#include "encoding/encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "encoding/catalogue.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

// Which two-byte beginnings some fixed message has: bit (b0 << 8 | b1) is
// set when a row starts with b0 b1 or is b0 alone. On ordinary text nearly
// every position is ruled out by this one test, before any table is searched.
struct PairMask {
  std::array<std::uint64_t, 1024> bits{};

  constexpr void Mark(std::size_t pair) { bits[pair / 64] |= std::uint64_t{1} << (pair % 64); }
  template <std::size_t N>
  constexpr void MarkRows(const std::array<FixedMessageRow, N>& rows) {
    for (const FixedMessageRow& row : rows) {
      const std::size_t high = static_cast<std::size_t>(static_cast<unsigned char>(row.text[0]))
                               << 8;
      if (row.text.size() == 1) {
        for (std::size_t b = 0; b < 256; ++b) Mark(high | b);
      } else {
        Mark(high | static_cast<unsigned char>(row.text[1]));
      }
    }
  }
  // False when no row can begin rest (rest is never empty).
  constexpr bool MayStart(std::string_view rest) const {
    if (rest.size() < 2) return true;
    const std::size_t pair = static_cast<std::size_t>(static_cast<unsigned char>(rest[0])) << 8 |
                             static_cast<unsigned char>(rest[1]);
    return (bits[pair / 64] >> (pair % 64) & 1) != 0;
  }
};

// The rows of a fixed-message table grouped by their first byte, made at
// compile time. The counter runs at every keystroke and beepline-encode
// over whole files, so a search looks only at the rows that can match; the
// rows of one first byte stay in table order, which keeps the table's search
// order (first match wins).
//
// Many rows of a first byte share more than it (the seventy "ｼﾞｻｸNN"), so a
// candidate is first compared over its first eight bytes at once: head[row]
// holds them (byte k at bits 8k, zero past the text's end) and headMask[row]
// the bits they take.
template <std::size_t N>
struct FirstByteIndex {
  static_assert(N < 256, "row numbers are kept in one byte");
  std::array<std::uint8_t, 257>
      begin{};  // rows starting with byte b: order[begin[b], begin[b + 1])
  std::array<std::uint8_t, N> order{};
  std::array<std::uint64_t, N> head{};
  std::array<std::uint64_t, N> headMask{};
  PairMask pairs;
};

// Bytes [at, at + N) of text, byte k at bits 8k, on a little-endian machine.
template <typename Word>
std::uint64_t Load(std::string_view text, std::size_t at) {
  Word word = 0;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

// The first eight bytes of text (fewer when it is shorter) as head holds them.
// A shorter text is read as two words that overlap, whose common bytes are
// the same.
constexpr std::uint64_t HeadWord(std::string_view text) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    const std::size_t n = text.size();
    if (n >= 8) return Load<std::uint64_t>(text, 0);
    if (n >= 4)
      return Load<std::uint32_t>(text, 0) | Load<std::uint32_t>(text, n - 4) << 8 * (n - 4);
    if (n >= 2)
      return Load<std::uint16_t>(text, 0) | Load<std::uint16_t>(text, n - 2) << 8 * (n - 2);
    return n == 1 ? static_cast<unsigned char>(text[0]) : 0;
  }
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < text.size() && k < 8; ++k) {
    word |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * k);
  }
  return word;
}

constexpr std::uint64_t HeadMask(std::size_t length) {
  return length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
}

template <std::size_t N>
constexpr FirstByteIndex<N> MakeFirstByteIndex(const std::array<FixedMessageRow, N>& rows) {
  FirstByteIndex<N> index;
  std::array<std::size_t, 256> count{};
  for (const FixedMessageRow& row : rows) ++count[static_cast<unsigned char>(row.text[0])];
  std::size_t sum = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    index.begin[b] = static_cast<std::uint8_t>(sum);
    sum += count[b];
  }
  index.begin[256] = static_cast<std::uint8_t>(sum);
  std::array<std::size_t, 256> next{};
  for (std::size_t b = 0; b < 256; ++b) next[b] = index.begin[b];
  for (std::size_t i = 0; i < N; ++i) {
    index.order[next[static_cast<unsigned char>(rows[i].text[0])]++] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    index.head[i] = HeadWord(rows[i].text);
    index.headMask[i] = HeadMask(rows[i].text.size());
  }
  index.pairs.MarkRows(rows);
  return index;
}

constexpr auto kNttIndex = MakeFirstByteIndex(NttFixedTable);
constexpr auto kTeleFixedIndex = MakeFirstByteIndex(TeleFixedTable);
constexpr auto kTeleUserIndex = MakeFirstByteIndex(TeleUserTable);

// NttGroupAccepts for the groups 1 to 5 and every row, made at compile
// time: the row a group takes for a row that matched, or -1.
constexpr auto MakeNttGroupRows() {
  std::array<std::array<std::int16_t, NttFixedTable.size()>, 5> rows{};
  for (std::size_t g = 0; g < rows.size(); ++g) {
    for (std::size_t row = 0; row < NttFixedTable.size(); ++row) {
      const std::optional<std::int16_t> accepted =
          NttGroupAccepts(static_cast<NttPagerGroup>(g + 1), static_cast<std::int16_t>(row));
      rows[g][row] = accepted.value_or(std::int16_t{-1});
    }
  }
  return rows;
}
constexpr auto kNttGroupRows = MakeNttGroupRows();

// Every fixed message and regional phrase of Tele Message that the catalogue
// holds (the user's own phrases are not known here).
constexpr PairMask MakeTeleMask() {
  PairMask mask;
  mask.MarkRows(TeleFixedTable);
  mask.MarkRows(TeleUserTable);
  for (const auto& phrases : TeleRegionPhrases) mask.MarkRows(phrases);
  return mask;
}
constexpr PairMask kTeleMask = MakeTeleMask();

// Whether text begins rest, compared byte by byte: the texts are a few
// bytes long, and most of them part early, so this costs less than a call.
constexpr bool Begins(std::string_view rest, std::string_view text) {
  if (rest.size() < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (rest[i] != text[i]) return false;
  }
  return true;
}

// The first row in [first, end) of table whose text begins rest.
template <std::size_t N>
std::optional<std::size_t> FindRow(const std::array<FixedMessageRow, N>& table,
                                   const FirstByteIndex<N>& index, std::string_view rest,
                                   std::size_t first, std::size_t end) {
  if (!index.pairs.MayStart(rest)) return std::nullopt;
  const std::uint64_t head = HeadWord(rest);
  const auto b = static_cast<unsigned char>(rest[0]);
  for (std::size_t i = index.begin[b]; i < index.begin[b + 1]; ++i) {
    const std::size_t row = index.order[i];
    if (row < first || row >= end) continue;
    if ((head & index.headMask[row]) != index.head[row]) continue;
    const std::string_view text = table[row].text;
    if (text.size() <= 8 ? rest.size() >= text.size() : Begins(rest, text)) return row;
  }
  return std::nullopt;
}

// The row range [first, end) of a table that a span of it covers.
template <std::size_t N>
std::pair<std::size_t, std::size_t> RangeOf(const std::array<FixedMessageRow, N>& table,
                                            std::span<const FixedMessageRow> rows) {
  const auto first = static_cast<std::size_t>(rows.data() - table.data());
  return {first, first + rows.size()};
}

// Collects the pieces of a code string, most of them the one or two digits
// of a character, and appends them to the string in blocks: std::string's
// general append, and its memcpy, runs once a block instead of once a piece.
// Whatever is left is appended when the writer goes. It also counts the "#"
// and "*" of what it was given, which the count of the code leaves out, so
// that the code need not be read again for them: a piece known to be digits
// only (a character's or a fixed message's code) goes in without a look.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& code) : m_code(code) {}
  ~CodeWriter() { Flush(); }
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  // A piece that may hold "#" and "*": a command, a numeric-mode string.
  void Append(std::string_view piece) {
    for (const char c : piece) {
      m_hashes += c == '#';
      m_stars += c == '*';
    }
    AppendDigits(piece);
  }
  // A piece of digits only.
  void AppendDigits(std::string_view piece) {
    if (piece.size() > kCapacity - m_used) {
      AppendAfterFlush(piece);
      return;
    }
    char* to = m_block.data() + m_used;
    for (const char c : piece) *to++ = c;
    m_used += piece.size();
  }
  std::size_t Hashes() const { return m_hashes; }
  std::size_t Stars() const { return m_stars; }
  void Flush() {
    m_code.append(m_block.data(), m_used);
    m_used = 0;
  }

 private:
  // A piece that the block has no room for, kept out of the loop above.
  [[gnu::noinline]] void AppendAfterFlush(std::string_view piece) {
    Flush();
    if (piece.size() > kCapacity) {
      m_code += piece;
      return;
    }
    for (const char c : piece) m_block[m_used++] = c;
  }

  static constexpr std::size_t kCapacity = 256;
  std::string& m_code;
  std::array<char, kCapacity> m_block;
  std::size_t m_used = 0;
  std::size_t m_hashes = 0;
  std::size_t m_stars = 0;
};

// The codes the writer takes as digits without a look: every character's
// free-word code (the fixed messages' codes are checked with their tables).
constexpr bool FreeWordCodesAreDigits(const detail::FreeWordLookup& lookup) {
  for (std::size_t b = 0; b < lookup.code.size(); ++b) {
    if (!lookup.present[b]) continue;
    for (const char c : lookup.code[b]) {
      if (c < '0' || c > '9') return false;
    }
  }
  return true;
}
static_assert(FreeWordCodesAreDigits(detail::kNttFreeWord));
static_assert(FreeWordCodesAreDigits(detail::kTeleFreeWord));

// How many "#" and how many "*" code holds, in one pass over it eight bytes
// at a time: every request's code is counted.
std::pair<std::size_t, std::size_t> CountHashesAndStars(std::string_view code) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  // 0x01 in each byte of word that equals the byte of pattern, else 0x00.
  const auto matches = [](std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;  // zero where the bytes are equal
    return ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
  };
  // The sum of the bytes of a word of 0x00 and 0x01 bytes.
  const auto sum = [](std::uint64_t bytes) {
    return static_cast<std::size_t>((bytes * kOnes) >> 56);
  };
  std::size_t hashes = 0;
  std::size_t stars = 0;
  std::size_t i = 0;
  for (; i + 8 <= code.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, code.data() + i, sizeof word);
    hashes += sum(matches(word, kOnes * '#'));
    stars += sum(matches(word, kOnes * '*'));
  }
  if (std::endian::native == std::endian::little && i < code.size() && code.size() >= 8) {
    // The last bytes: the word that ends the code, its bytes already counted
    // shifted out (zero bytes match neither).
    std::uint64_t word = 0;
    std::memcpy(&word, code.data() + code.size() - 8, sizeof word);
    word >>= 8 * (8 - (code.size() - i));
    hashes += sum(matches(word, kOnes * '#'));
    stars += sum(matches(word, kOnes * '*'));
  } else {
    for (; i < code.size(); ++i) {
      hashes += code[i] == '#';
      stars += code[i] == '*';
    }
  }
  return {hashes, stars};
}

constexpr std::string_view kOverLimitUtf8 = "文字数がオーバーしています。";

const std::string& OverLimitMessage() {
  static const std::string text = sjis::FromUtf8(kOverLimitUtf8);
  return text;
}

}  // namespace

bool UsesOwnPhrases(const AppSettings& settings) {
  const std::int16_t region = settings.TeleMsgNo;
  return region != static_cast<std::int16_t>(TeleRegion::kTokyo) &&
         region != static_cast<std::int16_t>(TeleRegion::kChubu) &&
         region != static_cast<std::int16_t>(TeleRegion::kKansai) && settings.ExpansionSetting != 0;
}

std::int16_t PagerEncoder::BuildAndDial(std::string_view pagerNumber, std::string_view messageText,
                                        Carrier carrier, std::int16_t numeric, Dialer& dialer) {
  if (Encode(messageText, carrier, numeric, Frame::kFull) < 0) return -1;
  return dialer.Dial(pagerNumber, m_send.CodeString, carrier) < 0 ? std::int16_t{-1}
                                                                  : std::int16_t{0};
}

std::int16_t PagerEncoder::EncodeForCount(std::string_view messageText, Carrier carrier,
                                          std::int16_t numeric) {
  return Encode(messageText, carrier, numeric, Frame::kBody);
}

std::int16_t PagerEncoder::Encode(std::string_view text, Carrier carrier, std::int16_t numeric,
                                  Frame frame) {
  const bool ntt = carrier == Carrier::kNttDocomo;
  m_send.CodeString.clear();
  CodeWriter code(m_send.CodeString);  // a code rejected halfway stays as far as it came
  if (frame == Frame::kFull && ntt && m_settings.NttFirstSet == 0) code.Append(kNttStart);

  // The rows of the display mode and the region's phrases, looked up once
  // for the whole text.
  if (!ntt) {
    m_teleFixedRows = RangeOf(TeleFixedTable, TeleFixedRows(m_send.TeleMode));
    m_teleUserRows = RangeOf(TeleUserTable, TeleUserRows(m_send.TeleMode));
    const std::int16_t region = m_settings.TeleMsgNo;
    const bool questionAsFreeWord = m_settings.TeleMsgMsgQuestion == 1;
    // The last entry "?" of the Tokyo and Kansai lists is left out when "?"
    // is preferred as a free word; Tokyo keeps it in numeric mode.
    m_teleRegionEntries = 10;
    if (region == static_cast<std::int16_t>(TeleRegion::kTokyo)) {
      if (questionAsFreeWord && m_send.Numeric == 0) m_teleRegionEntries = 9;
    } else if (region != static_cast<std::int16_t>(TeleRegion::kChubu)) {
      if (questionAsFreeWord) m_teleRegionEntries = 9;
    }
    m_teleRegionRows = TeleRegionRows(region).data();
  }

  // Positions where no fixed message can begin skip the search.
  const PairMask* starts = ntt                          ? &kNttIndex.pairs
                           : UsesOwnPhrases(m_settings) ? nullptr
                                                        : &kTeleMask;
  std::size_t p = 0;
  int run = 0;         // free-word bytes since the start or the last fixed message
  int mode = numeric;  // 0 free word, otherwise numeric
  while (p < text.size()) {
    // Fixed messages come first in both modes, even in the middle of a word.
    const std::string_view rest = text.substr(p);
    if (!starts || starts->MayStart(rest)) {
      if (const FixedMatch match = MatchFixedMessage(rest, carrier); match.length > 0) {
        code.Append(match.command);
        code.AppendDigits(match.code);
        p += match.length;
        run = 0;
        continue;
      }
    }
    const char c = text[p];
    if (mode == 0) {
      // A run of free-word characters opens with its command; the ";"
      // terminator needs none.
      if (!ntt && run == 0 && c != ';') code.Append(m_settings.TeleMsgFreeWord);
      ++run;
      if (!ntt && c == ';') {
        // The terminator's code is a setting; after it the rest of the text
        // is numeric.
        code.Append(m_settings.TeleMsgFreeEnd);
        mode = 1;
      } else if (const std::optional<std::string_view> digits = FreeWordCode(carrier, c)) {
        code.AppendDigits(*digits);
      } else {
        return Reject(c, p);
      }
    } else if (const std::optional<std::string_view> digits = NumericCodeOf(c, carrier)) {
      code.Append(*digits);
    } else {
      return Reject(c, p);
    }
    ++p;
  }

  if (frame == Frame::kFull)
    code.Append(ntt ? kNttEnd : std::string_view(m_settings.TeleMsgMsgEnd));
  code.Flush();
  return CountOf(m_send.CodeString, code.Hashes(), code.Stars(), carrier);
}

PagerEncoder::FixedMatch PagerEncoder::MatchFixedMessage(std::string_view rest,
                                                         Carrier carrier) const {
  return carrier == Carrier::kNttDocomo ? MatchNttFixedMessage(rest) : MatchTeleFixedMessage(rest);
}

PagerEncoder::FixedMatch PagerEncoder::MatchNttFixedMessage(std::string_view rest) const {
  const auto found = FindRow(NttFixedTable, kNttIndex, rest, 0, NttFixedTable.size());
  if (!found) return {};
  // A row the group does not take ends the search here: no later row is
  // tried, and the byte goes out as a character of its own.
  const auto group = static_cast<std::int16_t>(m_send.NttGroup);
  const std::int16_t accepted =
      group >= 1 && group <= 5
          ? kNttGroupRows[static_cast<std::size_t>(group - 1)][*found]
          : NttGroupAccepts(m_send.NttGroup, static_cast<std::int16_t>(*found)).value_or(-1);
  if (accepted < 0) return {};
  const FixedMessageRow& row = NttFixedTable[static_cast<std::size_t>(accepted)];
  return {static_cast<std::size_t>(row.length), kNttFixedPrefix, row.code};
}

PagerEncoder::FixedMatch PagerEncoder::MatchTeleFixedMessage(std::string_view rest) const {
  // The fixed messages of the display mode, then its user slots, then the
  // regional phrases.
  const FixedMessageRow* found = nullptr;
  const auto [fixedFirst, fixedEnd] = m_teleFixedRows;
  const auto [userFirst, userEnd] = m_teleUserRows;
  if (const auto row = FindRow(TeleFixedTable, kTeleFixedIndex, rest, fixedFirst, fixedEnd)) {
    found = &TeleFixedTable[*row];
  } else if (const auto user = FindRow(TeleUserTable, kTeleUserIndex, rest, userFirst, userEnd)) {
    found = &TeleUserTable[*user];
  } else {
    return MatchTeleRegionPhrase(rest);
  }
  return {static_cast<std::size_t>(found->length), m_settings.TeleMsgTeikei, found->code};
}

PagerEncoder::FixedMatch PagerEncoder::MatchTeleRegionPhrase(std::string_view rest) const {
  auto phrase = [this](std::size_t k, std::size_t length) -> FixedMatch {
    return {length, m_settings.TeleMsgTeikei, TeleRegionCodes[k]};
  };

  if (UsesOwnPhrases(m_settings)) {
    const std::size_t phrases =
        std::min({std::size_t{10}, m_settings.Sentence.size(), m_settings.SentenceLength.size()});
    for (std::size_t k = 0; k < phrases; ++k) {
      // Each phrase is compared over its stored length. A length of 0 would
      // match everywhere without moving on, and one longer than the phrase
      // can never match; the customisation dialog keeps both from happening.
      const int length = m_settings.SentenceLength[k];
      const std::string& own = m_settings.Sentence[k];
      if (length <= 0 || static_cast<std::size_t>(length) > own.size()) continue;
      const auto n = static_cast<std::size_t>(length);
      if (rest[0] == own[0] && rest.starts_with(std::string_view(own).substr(0, n))) {
        return phrase(k, n);
      }
    }
    return {};
  }

  const FixedMessageRow* const list = m_teleRegionRows;
  for (std::size_t k = 0; k < m_teleRegionEntries; ++k) {
    // The first byte alone rules out nearly every phrase.
    if (rest[0] != list[k].text[0] || !Begins(rest, list[k].text)) continue;
    return phrase(k, static_cast<std::size_t>(list[k].length));
  }
  return {};
}

std::optional<std::string_view> PagerEncoder::NumericCodeOf(char c, Carrier carrier) const {
  NumericMap map = NumericMap::kNtt;
  if (IsTeleMessage(carrier)) {
    map = m_settings.TeleMsgNo == static_cast<std::int16_t>(TeleRegion::kKansai)
              ? NumericMap::kKansai
              : NumericMap::kTele;
  }
  return NumericCode(map, c);
}

std::int16_t PagerEncoder::Reject(char c, std::size_t at) {
  m_send.RejectedChar.assign(1, c);
  m_rejectedAt = at;
  return -1;
}

std::int16_t PagerEncoder::CountCodeDigits(std::string_view codeString, Carrier carrier) const {
  const auto [hashes, stars] = CountHashesAndStars(codeString);
  return CountOf(codeString, hashes, stars, carrier);
}

std::int16_t PagerEncoder::CountOf(std::string_view codeString, std::size_t hashes,
                                   std::size_t stars, Carrier carrier) const {
  const std::size_t length = codeString.size();
  const std::size_t plain = length - hashes - stars;

  std::size_t count = plain;
  const bool kansaiRule =
      m_settings.TeleMsgNo == static_cast<std::int16_t>(TeleRegion::kKansai) && m_send.Numeric == 1;
  if (kansaiRule) {
    // Kansai's numeric "**" (space) is one character on the pager; pairs
    // are taken from the left without overlap.
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < length;) {
      if (codeString[i] == '*' && codeString[i + 1] == '*') {
        ++pairs;
        i += 2;
      } else {
        ++i;
      }
    }
    count = length - hashes - pairs;
  }

  // NTT DoCoMo checks the plain count whatever the rule.
  const bool over = carrier == Carrier::kNttDocomo ? plain > std::size_t{kNttCountLimit}
                                                   : count > std::size_t{kTeleCountLimit};
  if (over) {
    m_reporter.ReportOverLimit(OverLimitMessage());
    return -1;
  }
  return static_cast<std::int16_t>(count);
}

}  // namespace beepline
