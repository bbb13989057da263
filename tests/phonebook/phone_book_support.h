// What the phone book tests share: entries written as UTF-8 fields, and the
// rows of a list box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"
#include "shared/sjis.h"
#include "support/test_text.h"

namespace beepline::test {

// The stored entry of a name, a number and a type code: CP932, each field
// padded to 20 bytes.
inline std::string Entry(std::string_view utf8Name, std::string_view number,
                         std::string_view typeCode) {
  return sjis::PadRight(Sj(utf8Name), 20) + sjis::PadRight(number, 20) + std::string(typeCode);
}

inline std::vector<std::string> Rows(const window::Window& w, int id) {
  std::vector<std::string> rows;
  for (int i = 0; i < w.GetCount(id); ++i) rows.push_back(w.GetRowText(id, i));
  return rows;
}

}  // namespace beepline::test
