// What the encoder dials through: the serial line in the program, a
// recorder in tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/types.h"

namespace beepline {

class Dialer {
 public:
  virtual ~Dialer() = default;
  // Writes the dial command for pagerNumber (and, when the codes go out in the
  // dial command itself, codeString). 0 = written, -1 = failed (the
  // implementation has shown its message).
  virtual std::int16_t Dial(std::string_view pagerNumber, std::string_view codeString,
                            Carrier carrier) = 0;
};

}  // namespace beepline
