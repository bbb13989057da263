/*
 * Cuts a stored phone book entry into fields, builds one from its parts, and translates between
 * type codes and carrier, group or mode. The fields SplitPhoneBookEntry returns still carry their
 * padding, which PagerNumberOf and NameOf strip. All three return views into the caller's text, so
 * that text must outlive the results.
 */
#include "session/phone_book_entry.h"

#include <array>

namespace beepline {
namespace {

// The bytes of text from offset, at most count of them; empty past its end.
std::string_view Field(std::string_view text, std::size_t offset, std::size_t count) {
  // substr throws when the offset lies past the end, so short entries stop here: 25 bytes give a
  // 5-byte number and an empty type code.
  if (offset >= text.size()) return {};
  return text.substr(offset, count);
}

void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  // Cutting first keeps the unsigned subtraction below from wrapping.
  const std::string_view cut = text.substr(0, width);
  out += cut;
  out.append(width - cut.size(), ' ');
}

// clang-format off
constexpr std::array<std::string_view, 5> kNttCodes = {
    "NTT1 ",  // business
    "NTT2 ",  // personal
    "NTT3 ",  // face marks
    "NTT4 ",  // illustration
    "NTT5 ",  // no group
};
// clang-format on

}  // namespace

PhoneBookFields SplitPhoneBookEntry(std::string_view entry) {
  return {Field(entry, 0, kPhoneBookNameWidth),
          Field(entry, kPhoneBookNameWidth, kPhoneBookNumberWidth),
          Field(entry, kPhoneBookNameWidth + kPhoneBookNumberWidth, kPhoneBookTypeWidth)};
}

std::string BuildPhoneBookEntry(std::string_view name, std::string_view number,
                                std::string_view typeCode) {
  std::string entry;
  entry.reserve(kPhoneBookEntryWidth);
  AppendPadded(entry, name, kPhoneBookNameWidth);
  AppendPadded(entry, number, kPhoneBookNumberWidth);
  entry += typeCode.substr(0, kPhoneBookTypeWidth);
  return entry;
}

std::string_view PagerNumberOf(std::string_view numberField) {
  // Without a blank, find returns npos and substr takes the whole field.
  return numberField.substr(0, numberField.find(' '));
}

std::string_view NameOf(std::string_view nameField) {
  return nameField.substr(0, nameField.find("  "));
}

PhoneBookType ReadTypeCode(std::string_view typeCode) {
  PhoneBookType type;
  if (typeCode.starts_with("NTT")) {
    type.carrier = Carrier::kNttDocomo;
    // A bare "NTT" has no fourth byte to read, so its group stays unset.
    if (typeCode.size() > 3 && typeCode[3] >= '1' && typeCode[3] <= '5') {
      type.group = static_cast<NttPagerGroup>(typeCode[3] - '0');
    }
    return type;
  }
  if (typeCode.size() > 4 && typeCode[4] == '2') type.mode = TeleDisplayMode::kExpanded;
  return type;
}

std::string_view NttTypeCode(NttPagerGroup group) {
  // Group 0 wraps to the largest size_t and fails the bound check, giving an empty code; group 1
  // gives index 0.
  const auto index = static_cast<std::size_t>(group) - 1;
  return index < kNttCodes.size() ? kNttCodes[index] : std::string_view();
}

std::string_view TeleTypeCode(TeleDisplayMode mode) {
  switch (mode) {
    case TeleDisplayMode::kNormal:
      return "TELE1";
    case TeleDisplayMode::kExpanded:
      return "TELE2";
  }
  return {};  // no mode chosen yet: the entry is stored without a type code
}

}  // namespace beepline
