#include "platform/window/collation.h"

#include <algorithm>

#include "shared/sjis.h"
#include "shared/text.h"

namespace beepline::window {

int CompareListRows(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  int byBytes = 0;     // the first raw difference, for rows equal but for case
  bool trail = false;  // the byte at i is the second byte of a character
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // Both rows have the same characters up to here, so a byte is a second
    // byte in one row exactly when it is in the other.
    const auto fx = trail ? x : static_cast<unsigned char>(ToLowerAscii(static_cast<char>(x)));
    const auto fy = trail ? y : static_cast<unsigned char>(ToLowerAscii(static_cast<char>(y)));
    if (fx != fy) return fx < fy ? -1 : 1;
    if (byBytes == 0 && x != y) byBytes = x < y ? -1 : 1;
    trail = !trail && sjis::IsLeadByte(x);
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return byBytes;
}

}  // namespace beepline::window
