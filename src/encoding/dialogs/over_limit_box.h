// The program's way of telling the user that a message is too long.
#pragma once

#include <string_view>

#include "encoding/encoder.h"

namespace beepline {

// Shows the encoder's over-limit message in a stop box without owner, as
// the counter and the send sequence want it.
class OverLimitMessageBox : public OverLimitReporter {
 public:
  void ReportOverLimit(std::string_view message) override;
};

}  // namespace beepline
