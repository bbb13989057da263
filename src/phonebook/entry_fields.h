// The fields of a stored phone book entry, by bytes.
#pragma once

#include <string>
#include <string_view>

#include "shared/sjis.h"

namespace beepline {

inline constexpr std::size_t kEntryNameBytes = 20;
inline constexpr std::size_t kEntryNumberBytes = 20;
inline constexpr std::size_t kEntryTypeCodeBytes = 5;

// Name bytes 0-19, number 20-39, type code 40-44; a field beyond the end of
// a short entry is taken as far as the entry reaches.
struct EntryFields {
  std::string_view name;
  std::string_view number;
  std::string_view typeCode;
};

inline std::string_view EntryField(std::string_view entry, std::size_t at, std::size_t width) {
  return at < entry.size() ? entry.substr(at, width) : std::string_view();
}

inline EntryFields SplitEntry(std::string_view entry) {
  return {EntryField(entry, 0, kEntryNameBytes),
          EntryField(entry, kEntryNameBytes, kEntryNumberBytes),
          EntryField(entry, kEntryNameBytes + kEntryNumberBytes, kEntryTypeCodeBytes)};
}

inline std::string BuildEntry(std::string_view name, std::string_view number,
                              std::string_view typeCode) {
  return sjis::PadRight(name, kEntryNameBytes) + sjis::PadRight(number, kEntryNumberBytes) +
         std::string(typeCode);
}

// Readers go by position only: "NTT" in bytes 40-42 is NTT DoCoMo with the
// group digit in byte 43; anything else, an empty code included, is Tele
// Message, expanded when byte 44 is "2".
inline bool IsNttTypeCode(std::string_view code) { return code.substr(0, 3) == "NTT"; }

// The group digit of an NTT DoCoMo type code, 1 to 5, or 0 when byte 43 is
// no group digit.
inline int TypeCodeGroup(std::string_view code) {
  return code.size() > 3 && code[3] >= '1' && code[3] <= '5' ? code[3] - '0' : 0;
}

inline bool IsExpandedTypeCode(std::string_view code) { return code.size() > 4 && code[4] == '2'; }

}  // namespace beepline
