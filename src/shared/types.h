// The small value types that every part of Beepline shares.
#pragma once

#include <cstdint>

namespace beepline {

// The paging carrier of a send. The values are the ones stored and compared
// throughout the program (radio index, log column, encoder tables).
enum class Carrier : std::int16_t {
  kNttDocomo = 0,
  kTeleMessage = 1,
};

// Tele Message is every carrier that is not NTT DoCoMo: its waits, its
// free-word terminator and its hang-up time apply.
constexpr bool IsTeleMessage(Carrier carrier) { return carrier != Carrier::kNttDocomo; }

// The message group of an NTT DoCoMo pager. It decides which fixed messages
// the pager can show. 0 means "not chosen yet" (before the form starts).
enum class NttPagerGroup : std::int16_t {
  kBusiness = 1,
  kPersonal = 2,
  kFace = 3,
  kIllustration = 4,
  kNoGroup = 5,
};

// The display mode of a Tele Message pager. 0 means "not chosen yet".
enum class TeleDisplayMode : std::int16_t {
  kNormal = 1,
  kExpanded = 2,
};

// The Tele Message service area, the value of the TeleMsgNo setting.
enum class TeleRegion : std::int16_t {
  kTokyo = 0,
  kChubu = 1,
  kKansai = 2,
  kOther = 3,
};

}  // namespace beepline
