#include "encoding/encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
template <std::size_t N>
struct FirstByteIndex {
  static_assert(N < 256, "row numbers are kept in one byte");
  std::array<std::uint8_t, 257>
      begin{};  // rows starting with byte b: order[begin[b], begin[b + 1])
  std::array<std::uint8_t, N> order{};
  PairMask pairs;
};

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
  index.pairs.MarkRows(rows);
  return index;
}

constexpr auto kNttIndex = MakeFirstByteIndex(NttFixedTable);
constexpr auto kTeleFixedIndex = MakeFirstByteIndex(TeleFixedTable);
constexpr auto kTeleUserIndex = MakeFirstByteIndex(TeleUserTable);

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

// The first row in [first, end) of table whose text begins rest.
template <std::size_t N>
std::optional<std::size_t> FindRow(const std::array<FixedMessageRow, N>& table,
                                   const FirstByteIndex<N>& index, std::string_view rest,
                                   std::size_t first, std::size_t end) {
  if (!index.pairs.MayStart(rest)) return std::nullopt;
  const auto b = static_cast<unsigned char>(rest[0]);
  for (std::size_t i = index.begin[b]; i < index.begin[b + 1]; ++i) {
    const std::size_t row = index.order[i];
    if (row < first || row >= end) continue;
    // Most candidates part at the second byte: no call for those.
    const std::string_view text = table[row].text;
    if (text.size() > 1 && (rest.size() < 2 || rest[1] != text[1])) continue;
    if (rest.starts_with(text)) return row;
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
// Whatever is left is appended when the writer goes.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& code) : m_code(code) {}
  ~CodeWriter() { Flush(); }
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  void Append(std::string_view piece) {
    if (piece.size() > kCapacity - m_used) {
      Flush();
      if (piece.size() > kCapacity) {
        m_code += piece;
        return;
      }
    }
    for (const char c : piece) m_block[m_used++] = c;
  }
  void Flush() {
    m_code.append(m_block.data(), m_used);
    m_used = 0;
  }

 private:
  static constexpr std::size_t kCapacity = 256;
  std::string& m_code;
  std::array<char, kCapacity> m_block;
  std::size_t m_used = 0;
};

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
        code.Append(match.code);
        p += match.length;
        run = 0;
        continue;
      }
    }
    const char c = text[p];
    std::optional<std::string_view> digits;
    if (mode == 0) {
      // A run of free-word characters opens with its command; the ";"
      // terminator needs none.
      if (!ntt && run == 0 && c != ';') code.Append(m_settings.TeleMsgFreeWord);
      digits = FreeWordCodeOf(c, carrier);
      // After the terminator the rest of the text is numeric.
      if (!ntt && c == ';') mode = 1;
      ++run;
    } else {
      digits = NumericCodeOf(c, carrier);
    }
    if (!digits) return Reject(c, p);
    code.Append(*digits);
    ++p;
  }

  if (frame == Frame::kFull)
    code.Append(ntt ? kNttEnd : std::string_view(m_settings.TeleMsgMsgEnd));
  code.Flush();
  return CountCodeDigits(m_send.CodeString, carrier);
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
  const auto accepted = NttGroupAccepts(m_send.NttGroup, static_cast<std::int16_t>(*found));
  if (!accepted) return {};
  const FixedMessageRow& row = NttFixedTable[static_cast<std::size_t>(*accepted)];
  return {static_cast<std::size_t>(row.length), kNttFixedPrefix, row.code};
}

PagerEncoder::FixedMatch PagerEncoder::MatchTeleFixedMessage(std::string_view rest) const {
  // The fixed messages of the display mode, then its user slots, then the
  // regional phrases.
  const FixedMessageRow* found = nullptr;
  const auto [fixedFirst, fixedEnd] = RangeOf(TeleFixedTable, TeleFixedRows(m_send.TeleMode));
  const auto [userFirst, userEnd] = RangeOf(TeleUserTable, TeleUserRows(m_send.TeleMode));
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
  const std::int16_t region = m_settings.TeleMsgNo;
  const bool questionAsFreeWord = m_settings.TeleMsgMsgQuestion == 1;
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

  // The last entry "?" of the Tokyo and Kansai lists is left out when "?" is
  // preferred as a free word; Tokyo keeps it in numeric mode.
  std::size_t entries = 10;
  if (region == static_cast<std::int16_t>(TeleRegion::kTokyo)) {
    if (questionAsFreeWord && m_send.Numeric == 0) entries = 9;
  } else if (region != static_cast<std::int16_t>(TeleRegion::kChubu)) {
    if (questionAsFreeWord) entries = 9;
  }
  const std::span<const FixedMessageRow, 10> list = TeleRegionRows(region);
  for (std::size_t k = 0; k < entries; ++k) {
    // The first byte alone rules out nearly every phrase.
    if (rest[0] != list[k].text[0] || !rest.starts_with(list[k].text)) continue;
    return phrase(k, static_cast<std::size_t>(list[k].length));
  }
  return {};
}

std::optional<std::string_view> PagerEncoder::FreeWordCodeOf(char c, Carrier carrier) const {
  if (IsTeleMessage(carrier) && c == ';') return m_settings.TeleMsgFreeEnd;
  return FreeWordCode(carrier, c);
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
  const std::size_t length = codeString.size();
  const auto hashes = static_cast<std::size_t>(std::ranges::count(codeString, '#'));
  const auto stars = static_cast<std::size_t>(std::ranges::count(codeString, '*'));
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
