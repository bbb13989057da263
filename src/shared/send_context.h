// The send that is being composed or carried out right now.
#pragma once

#include <cstdint>
#include <string>

#include "shared/types.h"

namespace beepline {

// Held by the application object for the whole run and never stored. The
// composer and the reservation write it; the encoder, the send sequence and
// the send log read it. Every string is CP932 bytes.
struct SendContext {
  std::string PagerNumber;
  std::string MessageText;
  beepline::Carrier Carrier = beepline::Carrier::kNttDocomo;
  std::int16_t Numeric = 0;  // the form's "数字" check box, 0 or 1
  NttPagerGroup NttGroup{};  // 0 until the form's initial update sets 1
  TeleDisplayMode TeleMode{};
  std::string CodeString;    // written by the encoder
  std::string RejectedChar;  // the last byte the encoder found no code for
};

}  // namespace beepline
