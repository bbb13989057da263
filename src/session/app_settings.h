// The in-memory record of every setting and list in BEEPLINE.INI.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/sjis.h"

namespace beepline {

// The sizes of the lists, as the file's numbered keys give them.
inline constexpr int kMaxPhoneBookEntries = 50;  // Address0..Address49
inline constexpr int kMaxSavedMessages = 10;     // userlist0..userlist9
inline constexpr int kNttUserSlots = 40;         // NTT30..NTT69
inline constexpr int kNttUserFirstCode = 30;
inline constexpr int kTeleUserSlots = 70;  // TELE31..TELE100
inline constexpr int kTeleUserFirstCode = 31;
inline constexpr int kPhraseCount = 10;  // Sentence0..Sentence9

// The built-in customisable phrases, CP932: what an empty Sentence key reads
// as, and what the phrase dialog's reset button restores. They are the Tele
// Message Tokyo phrases, whose catalogue rows are made from these texts.
inline constexpr std::array<std::string_view, kPhraseCount> kBuiltInPhrases = [] {
  using namespace sjis::literals;
  // clang-format off
  return std::array<std::string_view, kPhraseCount>{
      "ｶｲｼｬﾆTEL"_hw,  // Sentence0
      "ﾙｽﾃﾞﾝﾜ"_hw,    // Sentence1
      "ｼﾞﾀｸﾆTEL"_hw,  // Sentence2
      "ｲﾂﾓﾄｵﾘ"_hw,    // Sentence3
      "ｷﾃﾈ"_hw,       // Sentence4
      "ｺﾞﾒﾝﾈ"_hw,     // Sentence5
      "ﾖﾃｲ"_hw,       // Sentence6
      "ｱﾘｶﾞﾄｳ"_hw,    // Sentence7
      "ｵﾂｶﾚｻﾏ"_hw,    // Sentence8
      "?"_hw,         // Sentence9
  };
  // clang-format on
}();

struct AppSettings;

// A string value as the file held it, for a value that the record holds
// cut: the program's strings end at a NUL byte, as the original program's
// did, and hold at most 259 bytes.
struct RawValue {
  std::string key;   // the key; for the phone book and the saved messages, their keys' prefix
  std::string view;  // what the record got from it
  std::string raw;   // the bytes in the file
  bool operator==(const RawValue&) const = default;
};

// [BellIni]: the pager services. A group of its own inside AppSettings, so
// that the pager settings dialog can work on a copy of just these.
struct PagerServiceSettings {
  std::int16_t TeleMsgNo = 0;  // TeleRegion
  std::string TeleMsgFreeWord;
  std::string TeleMsgTeikei;
  std::string TeleMsgMsgEnd;
  std::int16_t TeleMsgMsgQuestion = 0;
  std::string TeleMsgFreeEnd;
  std::int16_t NttFirstSet = 0;

  static PagerServiceSettings From(const AppSettings& settings);
  void StoreInto(AppSettings& settings) const;
  bool operator==(const PagerServiceSettings&) const = default;
};

// One field per INI key, named after the key. The application object owns
// the only instance; the settings store fills it at start-up and writes it
// back at shut-down, and dialogs edit it in memory in between. A
// default-constructed record has every integer 0 and every string and list
// empty, as the program sees it before the file is loaded; DefaultSettings()
// in the settings store gives the record that a missing file loads as.
// Strings are CP932.
struct AppSettings : PagerServiceSettings {
  // [Setting]: the modem and the line.
  std::int16_t CommPort = 0;     // 0..3 for COM1..COM4
  std::int16_t PhoneType = 0;    // 0 pulse, 1 tone
  std::string ExtCommand;        // sent before each send; empty means none
  std::int16_t CKExtension = 0;  // 1: dial Extension in front of every number
  std::string Extension;
  std::int16_t AlertTime = 0;   // NTT DoCoMo waiting time, seconds
  std::int16_t OffTime = 0;     // NTT DoCoMo disconnect time, seconds
  std::int16_t AlertTime2 = 0;  // Tele Message waiting time, seconds
  std::int16_t OffTime2 = 0;    // Tele Message disconnect time, seconds
  // Seconds that SendCode adds to the carrier's disconnect time for the
  // hang-up wait. Only split sending (ModemSw 0) calls SendCode, so only
  // there does it count; no dialog shows it.
  std::int16_t DefaultOffTime = 0;
  std::int16_t ModemSw = 0;  // 1: the codes go out in the dial command itself

  // [BellIni]: the pager services, in the base PagerServiceSettings.

  // [PreContract]: the reserved send.
  std::int16_t AppEnd = 0;
  std::int16_t Hour = 0;
  std::int16_t Minuth = 0;
  std::int16_t SaveTime = 0;

  // [AddressList]
  std::int16_t AddressSeting = 0;        // layout of the stored entries: 0 old, 1 current
  std::vector<std::string> AddressList;  // PhoneBookEntry strings, at most 50

  // [UserMsgList]
  std::vector<std::string> UserMsgList;  // at most 10

  // [AddMsgList]
  std::vector<std::string> AddMsgListNtt;   // exactly 40 once loaded: NTT30..NTT69
  std::vector<std::string> AddMsgListTele;  // exactly 70 once loaded: TELE31..TELE100

  // [Service]
  std::int16_t LogNameWrite = 0;
  std::string EditExeFile;
  std::int16_t DispMessage = 0;
  std::int16_t Reservation = 0;

  // [Expansion]
  std::int16_t ExpansionSetting = 0;         // key "Setting"
  std::vector<std::string> Sentence;         // exactly 10 once loaded
  std::vector<std::int16_t> SentenceLength;  // byte length of each Sentence; not stored

  // The values that Load found cut, with the file's bytes. Save writes those
  // bytes back for a value that is still what Load made of it, so that a
  // run never loses what it could not show. Nothing else reads them.
  std::vector<RawValue> RawValues;

  bool operator==(const AppSettings&) const = default;
};

inline PagerServiceSettings PagerServiceSettings::From(const AppSettings& settings) {
  return settings;
}

inline void PagerServiceSettings::StoreInto(AppSettings& settings) const {
  static_cast<PagerServiceSettings&>(settings) = *this;
}

}  // namespace beepline
