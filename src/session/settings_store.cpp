#include "session/settings_store.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "shared/text.h"

namespace beepline {
namespace {

using profile::IniDocument;

constexpr std::string_view kSetting = "Setting";
constexpr std::string_view kBellIni = "BellIni";
constexpr std::string_view kPreContract = "PreContract";
constexpr std::string_view kAddressList = "AddressList";
constexpr std::string_view kUserMsgList = "UserMsgList";
constexpr std::string_view kAddMsgList = "AddMsgList";
constexpr std::string_view kService = "Service";
constexpr std::string_view kExpansion = "Expansion";

// The old phone book layout had a 12-byte number column; the current one has
// 20. The eight blanks go after the name (20 bytes) and the old number.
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

// A string value as the program holds it: cut after 259 bytes by the
// document, and cut at a NUL byte, where the original profile functions
// ended the string too. The rest of the program never sees a NUL inside a
// setting.
std::string ReadText(const IniDocument& doc, std::string_view section, std::string_view key,
                     std::string_view fallback = {}) {
  std::string value = doc.ReadString(section, key, fallback);
  if (const std::size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
  return value;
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

}  // namespace

void Load(const IniDocument& doc, AppSettings& settings) {
  AppSettings s;

  // 1. The modem and the line.
  s.CommPort = ReadInt(doc, kSetting, "CommPort", 0);
  s.PhoneType = ReadInt(doc, kSetting, "PhoneType", 0);
  s.ExtCommand = ReadText(doc, kSetting, "ExtCommand");
  s.CKExtension = ReadInt(doc, kSetting, "CKExtension", 0);
  s.Extension = ReadText(doc, kSetting, "Extension");
  s.AlertTime = ReadInt(doc, kSetting, "AlertTime", 18);
  s.OffTime = ReadInt(doc, kSetting, "OffTime", 2);
  s.AlertTime2 = ReadInt(doc, kSetting, "AlertTime2", 18);
  s.OffTime2 = ReadInt(doc, kSetting, "OffTime2", 2);
  s.DefaultOffTime = ReadInt(doc, kSetting, "DefaultOffTime", 10);
  s.ModemSw = ReadInt(doc, kSetting, "ModemSw", 0);

  // 2. The pager services.
  s.TeleMsgNo = ReadInt(doc, kBellIni, "TeleMsgNo", 0);
  s.TeleMsgFreeWord = ReadText(doc, kBellIni, "TeleMsgFreeWord", "*2*2");
  s.TeleMsgTeikei = ReadText(doc, kBellIni, "TeleMsgTeikei", "*4*4");
  s.TeleMsgMsgEnd = ReadText(doc, kBellIni, "TeleMsgMsgEnd", "#");
  s.TeleMsgMsgQuestion = ReadInt(doc, kBellIni, "TeleMsgMsgQuestion", 0);
  s.TeleMsgFreeEnd = ReadText(doc, kBellIni, "TeleMsgFreeEnd", "*8");
  s.NttFirstSet = ReadInt(doc, kBellIni, "NttFirstSet", 0);

  // 3. The reserved send.
  s.AppEnd = ReadInt(doc, kPreContract, "AppEnd", 0);
  s.Hour = ReadInt(doc, kPreContract, "Hour", 0);
  s.Minuth = ReadInt(doc, kPreContract, "Minuth", 0);
  s.SaveTime = ReadInt(doc, kPreContract, "SaveTime", 0);

  // 4. The phone book: empty keys leave no gap; entries of the old layout
  // are widened as they are read, and Save marks the file as converted.
  s.AddressSeting = ReadInt(doc, kAddressList, "AddressSeting", 0);
  for (int i = 0; i < kMaxPhoneBookEntries; ++i) {
    std::string entry = ReadText(doc, kAddressList, NumberedKey("Address", i));
    if (entry.empty()) continue;
    if (s.AddressSeting == 0) entry = WidenOldLayout(std::move(entry));
    s.AddressList.push_back(std::move(entry));
  }

  // 5. The saved messages, without gaps as well.
  for (int i = 0; i < kMaxSavedMessages; ++i) {
    std::string message = ReadText(doc, kUserMsgList, NumberedKey("userlist", i));
    if (!message.empty()) s.UserMsgList.push_back(std::move(message));
  }

  // 6. The user's fixed-message texts: every slot keeps its place, empty or not.
  for (int i = 0; i < kNttUserSlots; ++i) {
    s.AddMsgListNtt.push_back(
        ReadText(doc, kAddMsgList, NumberedKey("NTT", kNttUserFirstCode + i)));
  }
  for (int i = 0; i < kTeleUserSlots; ++i) {
    s.AddMsgListTele.push_back(
        ReadText(doc, kAddMsgList, NumberedKey("TELE", kTeleUserFirstCode + i)));
  }

  // 7. The option switches.
  s.LogNameWrite = ReadInt(doc, kService, "LogNameWrite", 0);
  s.EditExeFile = ReadText(doc, kService, "EditExeFile", "NOTEPAD.EXE");
  s.DispMessage = ReadInt(doc, kService, "DispMessage", 0);
  s.Reservation = ReadInt(doc, kService, "Reservation", 0);

  // 8. The customisable phrases: an empty one is its built-in phrase.
  s.ExpansionSetting = ReadInt(doc, kExpansion, "Setting", 0);
  for (int i = 0; i < kPhraseCount; ++i) {
    std::string phrase = ReadText(doc, kExpansion, NumberedKey("Sentence", i));
    if (phrase.empty()) phrase = kBuiltInPhrases[static_cast<std::size_t>(i)];
    s.SentenceLength.push_back(static_cast<std::int16_t>(phrase.size()));
    s.Sentence.push_back(std::move(phrase));
  }

  settings = std::move(s);
}

void Save(const AppSettings& s, IniDocument& doc) {
  // 1. The modem and the line.
  doc.WriteInt(kSetting, "CommPort", s.CommPort);
  doc.WriteInt(kSetting, "PhoneType", s.PhoneType);
  doc.WriteString(kSetting, "ExtCommand", s.ExtCommand);
  doc.WriteInt(kSetting, "CKExtension", s.CKExtension);
  doc.WriteString(kSetting, "Extension", s.Extension);
  doc.WriteInt(kSetting, "AlertTime", s.AlertTime);
  doc.WriteInt(kSetting, "OffTime", s.OffTime);
  doc.WriteInt(kSetting, "AlertTime2", s.AlertTime2);
  doc.WriteInt(kSetting, "OffTime2", s.OffTime2);
  doc.WriteInt(kSetting, "DefaultOffTime", s.DefaultOffTime);
  doc.WriteInt(kSetting, "ModemSw", s.ModemSw);

  // 2. The pager services.
  doc.WriteInt(kBellIni, "TeleMsgNo", s.TeleMsgNo);
  doc.WriteString(kBellIni, "TeleMsgFreeWord", s.TeleMsgFreeWord);
  doc.WriteString(kBellIni, "TeleMsgTeikei", s.TeleMsgTeikei);
  doc.WriteString(kBellIni, "TeleMsgMsgEnd", s.TeleMsgMsgEnd);
  doc.WriteInt(kBellIni, "TeleMsgMsgQuestion", s.TeleMsgMsgQuestion);
  doc.WriteString(kBellIni, "TeleMsgFreeEnd", s.TeleMsgFreeEnd);
  doc.WriteInt(kBellIni, "NttFirstSet", s.NttFirstSet);

  // 3. The option switches.
  doc.WriteString(kService, "EditExeFile", s.EditExeFile);
  doc.WriteInt(kService, "LogNameWrite", s.LogNameWrite);
  doc.WriteInt(kService, "DispMessage", s.DispMessage);
  doc.WriteInt(kService, "Reservation", s.Reservation);

  // 4. The reserved send.
  doc.WriteInt(kPreContract, "AppEnd", s.AppEnd);
  doc.WriteInt(kPreContract, "Hour", s.Hour);
  doc.WriteInt(kPreContract, "Minuth", s.Minuth);
  doc.WriteInt(kPreContract, "SaveTime", s.SaveTime);

  // 5. The phone book, always in the current layout, under contiguous keys.
  doc.WriteInt(kAddressList, "AddressSeting", 1);
  for (int i = 0; i < kMaxPhoneBookEntries; ++i) {
    doc.WriteString(kAddressList, NumberedKey("Address", i), EntryOrEmpty(s.AddressList, i));
  }

  // 6. The saved messages.
  for (int i = 0; i < kMaxSavedMessages; ++i) {
    doc.WriteString(kUserMsgList, NumberedKey("userlist", i), EntryOrEmpty(s.UserMsgList, i));
  }

  // 7. The user's fixed-message texts.
  for (int i = 0; i < kNttUserSlots; ++i) {
    doc.WriteString(kAddMsgList, NumberedKey("NTT", kNttUserFirstCode + i),
                    EntryOrEmpty(s.AddMsgListNtt, i));
  }
  for (int i = 0; i < kTeleUserSlots; ++i) {
    doc.WriteString(kAddMsgList, NumberedKey("TELE", kTeleUserFirstCode + i),
                    EntryOrEmpty(s.AddMsgListTele, i));
  }

  // 8. The customisable phrases, then their switch.
  for (int i = 0; i < kPhraseCount; ++i) {
    doc.WriteString(kExpansion, NumberedKey("Sentence", i), EntryOrEmpty(s.Sentence, i));
  }
  doc.WriteInt(kExpansion, "Setting", s.ExpansionSetting);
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
    const std::string value = ReadText(doc, "Ports", NumberedKey("COM", i + 1));
    devices[i] = std::string(TrimBlanks(value));
  }
  return devices;
}

}  // namespace beepline
