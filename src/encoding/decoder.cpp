#include "encoding/decoder.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "encoding/catalogue.h"

namespace beepline {
namespace {

// The character of each two-digit free-word code ("00".."99" as 0..99), or
// 0 where the grid holds none. Only the grid is read: the small kana share
// the codes of their full-size kana and "ｰ" the code of "-", so a code
// always shows its grid character.
using FreeWordTable = std::array<char, 100>;

constexpr FreeWordTable MakeFreeWordTable(const std::array<std::string_view, 10>& grid) {
  FreeWordTable table{};
  for (std::size_t row = 0; row < 10; ++row) {
    const int rowDigit = row == 9 ? 0 : static_cast<int>(row) + 1;
    for (std::size_t column = 0; column < grid[row].size(); ++column) {
      const int columnDigit = column == 9 ? 0 : static_cast<int>(column) + 1;
      table[static_cast<std::size_t>(rowDigit * 10 + columnDigit)] = grid[row][column];
    }
  }
  return table;
}

constexpr FreeWordTable kNttFreeWords = MakeFreeWordTable(NttFreeWordGrid);
constexpr FreeWordTable kTeleFreeWords = MakeFreeWordTable(TeleFreeWordGrid);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The two digits at the start of s as 0..99, or nothing.
std::optional<int> TwoDigits(std::string_view s) {
  if (s.size() < 2 || !IsDigit(s[0]) || !IsDigit(s[1])) return std::nullopt;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

std::string CodeText(int code) {
  return {static_cast<char>('0' + code / 10), static_cast<char>('0' + code % 10)};
}

// The row of NttFixedTable that each group shows for each code ("00".."99"),
// or -1: the first row in table order that the group takes as itself. Index
// 0 is any group outside 1 to 5, which takes every row.
using NttCodeTable = std::array<std::array<std::int8_t, 100>, 6>;

const NttCodeTable& NttCodes() {
  static const NttCodeTable table = [] {
    NttCodeTable t;
    for (std::size_t g = 0; g < t.size(); ++g) {
      t[g].fill(-1);
      const auto group = static_cast<NttPagerGroup>(g);
      for (std::size_t k = NttFixedTable.size(); k-- > 0;) {
        const auto accepted = NttGroupAccepts(group, static_cast<std::int16_t>(k));
        if (!accepted || *accepted != static_cast<std::int16_t>(k)) continue;
        const std::string_view code = NttFixedTable[k].code;
        t[g][static_cast<std::size_t>((code[0] - '0') * 10 + (code[1] - '0'))] =
            static_cast<std::int8_t>(k);
      }
    }
    return t;
  }();
  return table;
}

int NttRowOfCode(NttPagerGroup group, int code) {
  const auto g = static_cast<std::size_t>(group);
  return NttCodes()[g < 6 ? g : 0][static_cast<std::size_t>(code)];
}

// The fixed messages and user slots of one Tele Message display mode by code.
struct TeleCodeTable {
  struct Entry {
    const FixedMessageRow* row = nullptr;
    int userSlot = -1;  // the slot of AddMsgListTele for a user row
  };
  std::array<Entry, 100> entries{};
};

TeleCodeTable MakeTeleCodes(TeleDisplayMode mode) {
  TeleCodeTable t;
  const auto index = [](std::string_view code) {
    return static_cast<std::size_t>((code[0] - '0') * 10 + (code[1] - '0'));
  };
  const std::span<const FixedMessageRow> users = TeleUserRows(mode);
  for (std::size_t i = users.size(); i-- > 0;) {
    const FixedMessageRow& row = users[i];
    t.entries[index(row.code)] = {&row, static_cast<int>(&row - TeleUserTable.data())};
  }
  const std::span<const FixedMessageRow> fixed = TeleFixedRows(mode);
  for (std::size_t i = fixed.size(); i-- > 0;) t.entries[index(fixed[i].code)] = {&fixed[i], -1};
  return t;
}

const TeleCodeTable& TeleCodesOf(TeleDisplayMode mode) {
  static const TeleCodeTable normal = MakeTeleCodes(TeleDisplayMode::kNormal);
  static const TeleCodeTable expanded = MakeTeleCodes(TeleDisplayMode::kExpanded);
  return mode == TeleDisplayMode::kNormal ? normal : expanded;
}

// A fixed message found for a code: its text and, for a user slot, the
// user's wording.
struct FixedText {
  std::string_view text;
  std::string_view wording;  // empty: show text
};

std::string_view WordingOf(const std::vector<std::string>& list, std::size_t slot) {
  return slot < list.size() ? std::string_view(list[slot]) : std::string_view();
}

// One code string being read: the text so far, the fault if any.
class Reader {
 public:
  // Reads into result, whose strings are reused.
  Reader(std::string_view body, const PagerProfile& pager, const AppSettings& settings,
         bool numeric, DecodedMessage& result)
      : m_body(body), m_pager(pager), m_settings(settings), m_numeric(numeric), m_result(result) {
    m_result.text.clear();
    m_result.display.clear();
    m_result.reason.clear();
  }

  void Read() {
    m_result.numeric = m_numeric;
    if (m_pager.carrier == Carrier::kNttDocomo) {
      ReadNtt();
    } else {
      ReadTele();
    }
    m_result.readable = m_result.reason.empty();
  }

  std::size_t Position() const { return m_pos; }

 private:
  std::string_view Rest() const { return m_body.substr(m_pos); }

  void Append(std::string_view text, std::string_view wording = {}) {
    m_result.text += text;
    m_result.display += wording.empty() ? text : wording;
  }

  bool Fail(std::string reason) {
    m_result.reason = std::move(reason);
    return false;
  }

  // The byte at the position, quoted for a reason.
  std::string Here() const {
    if (m_pos >= m_body.size()) return "the end";
    return "'" + std::string(1, m_body[m_pos]) + "' at " + std::to_string(m_pos);
  }

  // ---- NTT DoCoMo ----

  void ReadNtt() {
    while (m_pos < m_body.size()) {
      if (!NttStep()) return;
    }
  }

  bool NttStep() {
    const std::string_view rest = Rest();
    if (rest.starts_with(kNttFixedPrefix)) {
      const std::optional<int> code = TwoDigits(rest.substr(kNttFixedPrefix.size()));
      if (!code) return Fail("fixed-message command \"*05\" without its two digits");
      const std::optional<FixedText> found = NttFixed(*code);
      if (!found) {
        return Fail("fixed-message code " + CodeText(*code) + " is not one of group " +
                    std::to_string(static_cast<int>(m_pager.group)));
      }
      Append(found->text, found->wording);
      m_pos += kNttFixedPrefix.size() + 2;
      return true;
    }
    return m_numeric ? NumericChar(NumericMap::kNtt) : FreeWordChar(kNttFreeWords);
  }

  // The row that the pager's group shows for a fixed-message code: the first
  // row in table order that the group takes as itself (which includes the
  // substitutes 90 and 91 of the illustration group).
  std::optional<FixedText> NttFixed(int code) const {
    const int k = NttRowOfCode(m_pager.group, code);
    if (k < 0) return std::nullopt;
    const FixedMessageRow& row = NttFixedTable[static_cast<std::size_t>(k)];
    // Rows 50-89 are the placeholders of the user slots 30-69.
    std::string_view wording;
    if (k >= 50 && k < 90) {
      wording = WordingOf(m_settings.AddMsgListNtt, static_cast<std::size_t>(code - 30));
    }
    return FixedText{row.text, wording};
  }

  // ---- Tele Message ----

  void ReadTele() {
    bool runOpen = false;  // a free-word command has opened the current run
    while (m_pos < m_body.size()) {
      if (TeleFixedStep()) {
        runOpen = false;
        continue;
      }
      if (!m_result.reason.empty()) return;
      if (m_numeric) {
        if (!NumericChar(NumericMapOfRegion())) return;
        continue;
      }
      const std::string_view rest = Rest();
      const std::string_view freeEnd = m_settings.TeleMsgFreeEnd;
      if (!freeEnd.empty() && rest.starts_with(freeEnd)) {
        Append(";");
        m_pos += freeEnd.size();
        m_numeric = true;  // the rest of the message is digits
        continue;
      }
      const std::string_view freeWord = m_settings.TeleMsgFreeWord;
      if (!runOpen) {
        if (!rest.starts_with(freeWord)) {
          Fail("characters at " + std::to_string(m_pos) + " without the free-word command \"" +
               std::string(freeWord) + "\"");
          return;
        }
        m_pos += freeWord.size();
        runOpen = true;
        // The encoder writes the command only in front of a character.
        if (m_pos >= m_body.size() || !TwoDigits(Rest())) {
          Fail("free-word command \"" + std::string(freeWord) + "\" without characters");
          return;
        }
        continue;
      }
      if (!FreeWordChar(kTeleFreeWords)) return;
    }
  }

  // A fixed message at the position: true when one was read. False with no
  // reason when there is none to read; false with a reason when the command
  // is there in free-word mode but its code is unknown.
  bool TeleFixedStep() {
    const std::string_view teikei = m_settings.TeleMsgTeikei;
    const std::string_view rest = Rest();
    if (teikei.empty() || !rest.starts_with(teikei)) return false;
    const std::optional<int> code = TwoDigits(rest.substr(teikei.size()));
    std::optional<FixedText> found;
    if (code) found = TeleFixed(*code);
    if (found) {
      Append(found->text, found->wording);
      m_pos += teikei.size() + 2;
      return true;
    }
    // In digits the same bytes may be numeric characters ("[[" is "*4*4").
    if (m_numeric) return false;
    if (!code) {
      Fail("fixed-message command \"" + std::string(teikei) + "\" at " + std::to_string(m_pos) +
           " without its two digits");
    } else {
      Fail("fixed-message code " + CodeText(*code) + " is not used in " +
           (m_pager.mode == TeleDisplayMode::kNormal ? "display mode normal"
                                                     : "display mode expanded") +
           " of this region");
    }
    return false;
  }

  // Fixed messages of the display mode, then its user slots, then the
  // regional phrases: the encoder's search order. Their codes do not overlap
  // within one mode.
  std::optional<FixedText> TeleFixed(int code) const {
    const TeleCodeTable& table = TeleCodesOf(m_pager.mode);
    const TeleCodeTable::Entry& entry = table.entries[static_cast<std::size_t>(code)];
    if (entry.row) {
      const std::string_view wording =
          entry.userSlot < 0
              ? std::string_view()
              : WordingOf(m_settings.AddMsgListTele, static_cast<std::size_t>(entry.userSlot));
      return FixedText{entry.row->text, wording};
    }
    if (code >= 21 && code <= 30) return RegionPhrase(static_cast<std::size_t>(code - 21));
    return std::nullopt;
  }

  // Entry k of the region's list. The pager shows every entry of its list;
  // leaving out "?" is the sender's choice, not the pager's.
  std::optional<FixedText> RegionPhrase(std::size_t k) const {
    const std::int16_t region = m_settings.TeleMsgNo;
    const bool builtIn = region == static_cast<std::int16_t>(TeleRegion::kTokyo) ||
                         region == static_cast<std::int16_t>(TeleRegion::kChubu) ||
                         region == static_cast<std::int16_t>(TeleRegion::kKansai);
    if (builtIn || m_settings.ExpansionSetting == 0)
      return FixedText{TeleRegionRows(region)[k].text};
    // The custom phrases, each over its stored length; one the encoder
    // skips has no text here either.
    if (k >= m_settings.Sentence.size() || k >= m_settings.SentenceLength.size())
      return std::nullopt;
    const int length = m_settings.SentenceLength[k];
    const std::string& phrase = m_settings.Sentence[k];
    if (length <= 0 || static_cast<std::size_t>(length) > phrase.size()) return std::nullopt;
    return FixedText{std::string_view(phrase).substr(0, static_cast<std::size_t>(length))};
  }

  NumericMap NumericMapOfRegion() const {
    return m_settings.TeleMsgNo == static_cast<std::int16_t>(TeleRegion::kKansai)
               ? NumericMap::kKansai
               : NumericMap::kTele;
  }

  // ---- characters ----

  bool FreeWordChar(const FreeWordTable& table) {
    const std::string_view rest = Rest();
    if (const std::optional<int> code = TwoDigits(rest)) {
      const char c = table[static_cast<std::size_t>(*code)];
      if (c == 0) return Fail("free-word code " + CodeText(*code) + " holds no character");
      Append(std::string_view(&c, 1));
      m_pos += 2;
      return true;
    }
    if (IsDigit(rest[0])) return Fail("odd digit " + Here() + ": free words take two digits");
    return Fail("unexpected " + Here());
  }

  // The longest numeric string of the map at the position: "**" before "*"
  // in Kansai, which reads a run of stars as spaces from the left.
  bool NumericChar(NumericMap map) {
    const std::string_view rest = Rest();
    if (IsDigit(rest[0])) {
      Append(rest.substr(0, 1));
      ++m_pos;
      return true;
    }
    static constexpr std::string_view kCandidates = "-[]U ";
    std::size_t bestLength = 0;
    char best = 0;
    for (const char c : kCandidates) {
      const std::optional<std::string_view> s = NumericCode(map, c);
      if (s && s->size() > bestLength && rest.starts_with(*s)) {
        bestLength = s->size();
        best = c;
      }
    }
    if (bestLength == 0) return Fail("no numeric character for " + Here());
    Append(std::string_view(&best, 1));
    m_pos += bestLength;
    return true;
  }

  std::string_view m_body;
  const PagerProfile& m_pager;
  const AppSettings& m_settings;
  bool m_numeric;
  std::size_t m_pos = 0;
  DecodedMessage& m_result;
};

// Removes the start and end commands: the body between them, or the reason
// why they are not where they belong.
std::optional<std::string_view> Body(std::string_view code, const PagerProfile& pager,
                                     const AppSettings& settings, std::string& reason) {
  if (pager.carrier == Carrier::kNttDocomo) {
    if (settings.NttFirstSet == 0) {
      if (!code.starts_with(kNttStart)) {
        reason = "missing start command \"*\"";
        return std::nullopt;
      }
      code.remove_prefix(kNttStart.size());
    }
    if (!code.ends_with(kNttEnd)) {
      reason = "missing end command \"##\"";
      return std::nullopt;
    }
    code.remove_suffix(kNttEnd.size());
    return code;
  }
  const std::string_view end = settings.TeleMsgMsgEnd;
  if (!code.ends_with(end)) {
    reason = "missing end command \"" + std::string(end) + "\"";
    return std::nullopt;
  }
  code.remove_suffix(end.size());
  return code;
}

}  // namespace

void DecodePagerCode(std::string_view code, const PagerProfile& pager, const AppSettings& settings,
                     DecodedMessage& out) {
  std::string reason;
  const std::optional<std::string_view> body = Body(code, pager, settings, reason);
  if (!body) {
    out.readable = false;
    out.numeric = false;
    out.text.clear();
    out.display.clear();
    out.reason = std::move(reason);
    return;
  }
  if (pager.reading != CodeReading::kAuto) {
    Reader(*body, pager, settings, pager.reading == CodeReading::kNumeric, out).Read();
    return;
  }
  // Free words first; digits when free words cannot read it. When neither
  // can, the reading that got further says what went wrong.
  Reader freeWords(*body, pager, settings, false, out);
  freeWords.Read();
  if (out.readable) return;
  thread_local DecodedMessage asDigits;
  Reader digits(*body, pager, settings, true, asDigits);
  digits.Read();
  if (asDigits.readable || digits.Position() > freeWords.Position()) std::swap(out, asDigits);
}

DecodedMessage DecodePagerCode(std::string_view code, const PagerProfile& pager,
                               const AppSettings& settings) {
  DecodedMessage out;
  DecodePagerCode(code, pager, settings, out);
  return out;
}

}  // namespace beepline
