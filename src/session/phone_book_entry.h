// The stored form of one phone book entry, split and built by bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shared/types.h"

namespace beepline {

// A PhoneBookEntry is one CP932 string: the name blank-padded to 20 bytes,
// the pager number blank-padded to 20 bytes, then a type code of five bytes
// ("NTT1 " to "NTT5 ", "TELE1", "TELE2"), which may be missing. Every
// position counts bytes, so a full-width character takes two. These helpers
// are the one place that knows the layout; the phone book editor builds
// entries with them, the picker and the pick command read them.
inline constexpr std::size_t kPhoneBookNameWidth = 20;
inline constexpr std::size_t kPhoneBookNumberWidth = 20;
inline constexpr std::size_t kPhoneBookTypeWidth = 5;
inline constexpr std::size_t kPhoneBookEntryWidth =
    kPhoneBookNameWidth + kPhoneBookNumberWidth + kPhoneBookTypeWidth;

// The three fields of an entry as they are stored, padding included. A
// field that lies beyond the end of a short entry is taken as far as the
// entry reaches (possibly empty); bytes past the type code are ignored.
struct PhoneBookFields {
  std::string_view name;      // bytes 0 to 19
  std::string_view number;    // bytes 20 to 39
  std::string_view typeCode;  // bytes 40 to 44
};
PhoneBookFields SplitPhoneBookEntry(std::string_view entry);

// name + blanks up to 20 bytes + number + blanks up to 20 bytes + typeCode.
// A name or number longer than its field is cut at the field's width (the
// editor refuses those before it builds), and so is a long type code, so
// that the fields always sit at their places.
std::string BuildPhoneBookEntry(std::string_view name, std::string_view number,
                                std::string_view typeCode);

// The pager number of a number field: up to its first blank, or the whole
// field when it holds none.
std::string_view PagerNumberOf(std::string_view numberField);
// The name of a name field: cut before the first two blanks in a row, so
// that a name may hold single blanks; the whole field when there are none.
std::string_view NameOf(std::string_view nameField);

// What a type code says. Readers go by position only: "NTT" in its first
// three bytes means NTT DoCoMo with the group of the fourth byte ("1" to
// "5"; any other byte gives no group); anything else, an empty code
// included, means Tele Message, expanded when the fifth byte is "2" and
// normal otherwise.
struct PhoneBookType {
  Carrier carrier = Carrier::kTeleMessage;
  std::optional<NttPagerGroup> group;               // NTT DoCoMo only
  TeleDisplayMode mode = TeleDisplayMode::kNormal;  // Tele Message only
};
PhoneBookType ReadTypeCode(std::string_view typeCode);

// The type code the editor stores for a choice of carrier and group or mode;
// empty for a group or mode that was never chosen (0).
std::string_view NttTypeCode(NttPagerGroup group);
std::string_view TeleTypeCode(TeleDisplayMode mode);

}  // namespace beepline
