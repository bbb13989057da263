#include "session/settings_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "shared/text.h"

namespace beepline {
namespace {

using profile::IniDocument;

// How a row of the key table is read and written.
enum class KeyKind : std::uint8_t {
  kInteger,  // a 16-bit whole number
  kText,     // a string
  // AddressSeting: the layout of the stored phone book entries. Read as an
  // integer that is 0 only where the file says 0 or no number; always
  // written as the current layout, which Save writes.
  kLayoutMarker,
  // Numbered keys whose empty values are skipped on reading, so that the
  // list has no gaps; written from the first key on, empty keys after the
  // last entry.
  kCompactList,
  // The same for the phone book, whose entries are widened as they are read
  // when the layout marker says the old layout.
  kPhoneBook,
  kSlotList,    // numbered keys, each slot in its place, empty or not
  kPhraseList,  // numbered slots; an empty value reads as the built-in phrase
};

// One key of BEEPLINE.INI, or one numbered run of keys, and the field of
// AppSettings that holds it. Load and Save walk the same table.
struct KeyRow {
  std::string_view section;
  std::string_view key;  // the key, or the prefix of a list's numbered keys
  KeyKind kind;
  std::int16_t AppSettings::*integer = nullptr;
  std::string AppSettings::*text = nullptr;
  std::vector<std::string> AppSettings::*list = nullptr;
  std::int16_t fallback = 0;        // what a missing integer key reads as
  std::string_view fallbackText{};  // what a missing string key reads as
  int firstNumber = 0;              // lists: the number of the first key
  int count = 0;                    // lists: how many numbered keys
};

constexpr KeyRow Integer(std::string_view section, std::string_view key,
                         std::int16_t AppSettings::*field, std::int16_t fallback = 0) {
  return {.section = section,
          .key = key,
          .kind = KeyKind::kInteger,
          .integer = field,
          .fallback = fallback};
}

constexpr KeyRow Text(std::string_view section, std::string_view key,
                      std::string AppSettings::*field, std::string_view fallback = {}) {
  return {.section = section,
          .key = key,
          .kind = KeyKind::kText,
          .text = field,
          .fallbackText = fallback};
}

constexpr KeyRow List(std::string_view section, std::string_view prefix, KeyKind kind,
                      std::vector<std::string> AppSettings::*field, int firstNumber, int count) {
  return {.section = section,
          .key = prefix,
          .kind = kind,
          .list = field,
          .firstNumber = firstNumber,
          .count = count};
}

constexpr std::string_view kSetting = "Setting";
constexpr std::string_view kBellIni = "BellIni";
constexpr std::string_view kPreContract = "PreContract";
constexpr std::string_view kAddressList = "AddressList";
constexpr std::string_view kUserMsgList = "UserMsgList";
constexpr std::string_view kAddMsgList = "AddMsgList";
constexpr std::string_view kService = "Service";
constexpr std::string_view kExpansion = "Expansion";

using S = AppSettings;

// Every key of the record, in the order in which Save writes them; a new
// file holds its sections in this order. Load reads the rows in the same
// order (reading changes nothing, so the order only has to put the layout
// marker before the phone book).
// clang-format off
constexpr KeyRow kKeys[] = {
    // The modem and the line.
    Integer(kSetting, "CommPort", &S::CommPort),
    Integer(kSetting, "PhoneType", &S::PhoneType),
    Text(kSetting, "ExtCommand", &S::ExtCommand),
    Integer(kSetting, "CKExtension", &S::CKExtension),
    Text(kSetting, "Extension", &S::Extension),
    Integer(kSetting, "AlertTime", &S::AlertTime, 18),
    Integer(kSetting, "OffTime", &S::OffTime, 2),
    Integer(kSetting, "AlertTime2", &S::AlertTime2, 18),
    Integer(kSetting, "OffTime2", &S::OffTime2, 2),
    Integer(kSetting, "DefaultOffTime", &S::DefaultOffTime, 10),
    Integer(kSetting, "ModemSw", &S::ModemSw),
    // The pager services.
    Integer(kBellIni, "TeleMsgNo", &S::TeleMsgNo),
    Text(kBellIni, "TeleMsgFreeWord", &S::TeleMsgFreeWord, "*2*2"),
    Text(kBellIni, "TeleMsgTeikei", &S::TeleMsgTeikei, "*4*4"),
    Text(kBellIni, "TeleMsgMsgEnd", &S::TeleMsgMsgEnd, "#"),
    Integer(kBellIni, "TeleMsgMsgQuestion", &S::TeleMsgMsgQuestion),
    Text(kBellIni, "TeleMsgFreeEnd", &S::TeleMsgFreeEnd, "*8"),
    Integer(kBellIni, "NttFirstSet", &S::NttFirstSet),
    // The option switches.
    Text(kService, "EditExeFile", &S::EditExeFile, "NOTEPAD.EXE"),
    Integer(kService, "LogNameWrite", &S::LogNameWrite),
    Integer(kService, "DispMessage", &S::DispMessage),
    Integer(kService, "Reservation", &S::Reservation),
    // The reserved send.
    Integer(kPreContract, "AppEnd", &S::AppEnd),
    Integer(kPreContract, "Hour", &S::Hour),
    Integer(kPreContract, "Minuth", &S::Minuth),
    Integer(kPreContract, "SaveTime", &S::SaveTime),
    // The phone book, always saved in the current layout.
    {.section = kAddressList, .key = "AddressSeting", .kind = KeyKind::kLayoutMarker,
     .integer = &S::AddressSeting},
    List(kAddressList, "Address", KeyKind::kPhoneBook, &S::AddressList, 0, kMaxPhoneBookEntries),
    // The saved messages.
    List(kUserMsgList, "userlist", KeyKind::kCompactList, &S::UserMsgList, 0, kMaxSavedMessages),
    // The user's fixed-message texts.
    List(kAddMsgList, "NTT", KeyKind::kSlotList, &S::AddMsgListNtt,
         kNttUserFirstCode, kNttUserSlots),
    List(kAddMsgList, "TELE", KeyKind::kSlotList, &S::AddMsgListTele,
         kTeleUserFirstCode, kTeleUserSlots),
    // The customisable phrases, then their switch.
    List(kExpansion, "Sentence", KeyKind::kPhraseList, &S::Sentence, 0, kPhraseCount),
    Integer(kExpansion, "Setting", &S::ExpansionSetting),
};
// clang-format on

// The layout marker as Save writes it.
constexpr std::int16_t kCurrentLayout = 1;

// The old phone book layout had a 12-byte number column; the current one
// has a 20-byte one. The eight blanks go after the name (20 bytes) and the
// old number.
constexpr std::size_t kOldLayoutSplit = 32;
constexpr std::string_view kOldLayoutWidening = "        ";

std::string NumberedKey(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

std::int16_t ReadInt(const IniDocument& doc, std::string_view section, std::string_view key,
                     int fallback) {
  // The document already gives 0 for anything outside 16 bits.
  return static_cast<std::int16_t>(doc.ReadInt(section, key, fallback));
}

// The layout marker. Only a missing key or a value that reads as 0 (not a
// number, or zero) means the old layout. A number too large for 16 bits,
// which every other integer key reads as 0, is not 0 here: it is held as
// the nearest 16-bit value, so that the current layout is never widened
// again by mistake.
std::int16_t ReadLayoutMarker(const IniDocument& doc, const KeyRow& row) {
  const std::optional<std::string_view> value = doc.Find(row.section, row.key);
  if (!value) return row.fallback;
  if (const std::optional<std::int16_t> n = ParseInt16(*value)) return *n;
  std::string_view digits = TrimBlanks(*value);
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  // All digits, yet no 16-bit number: beyond one end of the range.
  return negative ? std::numeric_limits<std::int16_t>::min()
                  : std::numeric_limits<std::int16_t>::max();
}

// A string value as the program holds it: at most 259 bytes, and cut at a
// NUL byte, where the original profile functions ended the string too. The
// rest of the program never sees a NUL inside a setting.
std::string_view ViewOf(std::string_view raw) {
  return raw.substr(0, std::min(raw.find('\0'), IniDocument::kMaxValueLength));
}

std::string_view EntryOrEmpty(const std::vector<std::string>& list, int i) {
  return static_cast<std::size_t>(i) < list.size() ? std::string_view(list[i]) : std::string_view();
}

std::string WidenOldLayout(std::string entry) {
  if (entry.size() > kOldLayoutSplit) {
    entry.insert(kOldLayoutSplit, kOldLayoutWidening);
  } else {
    entry += kOldLayoutWidening;
  }
  return entry;
}

// Notes the file's bytes of a value that the record holds cut, so that Save
// can write them back.
void KeepRaw(AppSettings& s, std::string_view key, std::string_view view, std::string raw) {
  s.RawValues.push_back({std::string(key), std::string(view), std::move(raw)});
}

void LoadText(const KeyRow& row, const IniDocument& doc, AppSettings& s) {
  const std::optional<std::string_view> raw = doc.Find(row.section, row.key);
  std::string& field = s.*row.text;
  field = raw ? ViewOf(*raw) : row.fallbackText;
  if (raw && field.size() != raw->size()) KeepRaw(s, row.key, field, std::string(*raw));
}

void LoadList(const KeyRow& row, const IniDocument& doc, AppSettings& s) {
  std::vector<std::string>& list = s.*row.list;
  for (int i = 0; i < row.count; ++i) {
    const std::string key = NumberedKey(row.key, row.firstNumber + i);
    const std::string_view raw = doc.Find(row.section, key).value_or("");
    std::string value(ViewOf(raw));
    const bool cut = value.size() != raw.size();
    std::string kept = cut ? std::string(raw) : std::string();
    switch (row.kind) {
      case KeyKind::kPhoneBook:
      case KeyKind::kCompactList:
        // Empty keys leave no gap. Entries of the old layout are widened
        // as they are read (their kept bytes too), and Save marks the file
        // as converted. An entry that begins with a NUL is not shown, as
        // the original program never showed it, but its bytes are kept, so
        // that Save writes it back after the entries that are shown.
        if (raw.empty()) continue;
        if (row.kind == KeyKind::kPhoneBook && s.AddressSeting == 0) {
          if (!value.empty()) value = WidenOldLayout(std::move(value));
          if (cut) kept = WidenOldLayout(std::move(kept));
        }
        if (cut) KeepRaw(s, row.key, value, std::move(kept));
        if (!value.empty()) list.push_back(std::move(value));
        continue;
      case KeyKind::kPhraseList:
        if (value.empty()) value = kBuiltInPhrases[static_cast<std::size_t>(i)];
        break;
      default:  // a slot list: every value keeps its slot
        break;
    }
    if (cut) KeepRaw(s, key, value, std::move(kept));
    list.push_back(std::move(value));
  }
}

void LoadRow(const KeyRow& row, const IniDocument& doc, AppSettings& s) {
  switch (row.kind) {
    case KeyKind::kInteger:
      s.*row.integer = ReadInt(doc, row.section, row.key, row.fallback);
      break;
    case KeyKind::kLayoutMarker:
      s.*row.integer = ReadLayoutMarker(doc, row);
      break;
    case KeyKind::kText:
      LoadText(row, doc, s);
      break;
    default:
      LoadList(row, doc, s);
      break;
  }
}

// What Save writes for value under key: the file's own bytes when Load kept
// them and value is still what Load made of them, else value.
std::string_view BytesFor(const AppSettings& s, std::string_view key, std::string_view value) {
  for (const RawValue& r : s.RawValues) {
    if (r.key == key && r.view == value) return r.raw;
  }
  return value;
}

// The phone book and the saved messages, under contiguous keys: the entries
// in their order, each with its kept bytes, wherever it has moved; then the
// kept entries that the program does not show; then empty keys.
void SaveCompactList(const KeyRow& row, const AppSettings& s, IniDocument& doc) {
  std::vector<const RawValue*> kept;
  for (const RawValue& r : s.RawValues) {
    if (r.key == row.key) kept.push_back(&r);
  }
  // Each kept value goes to one entry at most, the first with its view.
  auto take = [&kept](std::string_view view) -> const RawValue* {
    for (const RawValue*& r : kept) {
      if (r && r->view == view) return std::exchange(r, nullptr);
    }
    return nullptr;
  };
  int i = 0;
  auto write = [&](std::string_view bytes) {
    doc.WriteString(row.section, NumberedKey(row.key, row.firstNumber + i), bytes);
    ++i;
  };
  for (const std::string& entry : s.*row.list) {
    if (i == row.count) break;
    const RawValue* r = take(entry);
    write(r ? std::string_view(r->raw) : std::string_view(entry));
  }
  // Where the run filled the list up, they go to keys past the list's own,
  // which the program never reads and never deletes: not lost all the same.
  for (const RawValue* hidden = take(""); hidden; hidden = take("")) write(hidden->raw);
  while (i < row.count) write("");
}

void SaveRow(const KeyRow& row, const AppSettings& s, IniDocument& doc) {
  switch (row.kind) {
    case KeyKind::kInteger:
      doc.WriteInt(row.section, row.key, s.*row.integer);
      break;
    case KeyKind::kLayoutMarker:
      doc.WriteInt(row.section, row.key, kCurrentLayout);
      break;
    case KeyKind::kText:
      doc.WriteString(row.section, row.key, BytesFor(s, row.key, s.*row.text));
      break;
    case KeyKind::kPhoneBook:
    case KeyKind::kCompactList:
      SaveCompactList(row, s, doc);
      break;
    case KeyKind::kSlotList:
    case KeyKind::kPhraseList:
      // Slot i under its own key, or the empty string where the list has
      // no slot i.
      for (int i = 0; i < row.count; ++i) {
        const std::string key = NumberedKey(row.key, row.firstNumber + i);
        doc.WriteString(row.section, key, BytesFor(s, key, EntryOrEmpty(s.*row.list, i)));
      }
      break;
  }
}

}  // namespace

void Load(const IniDocument& doc, AppSettings& settings) {
  AppSettings s;
  for (const KeyRow& row : kKeys) LoadRow(row, doc, s);
  // Not stored: the byte length of each phrase.
  for (const std::string& phrase : s.Sentence) {
    s.SentenceLength.push_back(static_cast<std::int16_t>(phrase.size()));
  }
  settings = std::move(s);
}

void Save(const AppSettings& s, IniDocument& doc) {
  for (const KeyRow& row : kKeys) SaveRow(row, s, doc);
}

void Load(const profile::PrivateProfile& file, AppSettings& settings) {
  Load(file.Read(), settings);
}

bool Save(const AppSettings& settings, const profile::PrivateProfile& file) {
  // Read the file again rather than reuse what Load saw: lines that the
  // user or another program changed since are kept.
  std::optional<IniDocument> doc = file.ReadForUpdate();
  if (!doc) return false;
  Save(settings, *doc);
  return file.Write(*doc);
}

AppSettings DefaultSettings() {
  AppSettings settings;
  Load(IniDocument(), settings);
  return settings;
}

std::array<std::string, kPortsSectionKeys> ReadPortsSection(const IniDocument& doc) {
  std::array<std::string, kPortsSectionKeys> devices;
  for (int i = 0; i < kPortsSectionKeys; ++i) {
    const auto value = doc.Find("Ports", NumberedKey("COM", i + 1));
    devices[i] = std::string(TrimBlanks(ViewOf(value.value_or(""))));
  }
  return devices;
}

}  // namespace beepline
