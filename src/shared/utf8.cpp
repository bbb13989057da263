/*
 * Checks UTF-8 by hand, byte by byte. SplitUtf8 decodes each sequence and tests the finished code
 * point, while Utf8ErrorAt reaches the same verdict from byte ranges alone. AsUtf8 uses the latter
 * to choose between copying the text and re-encoding it. Both checkers accept the same sequences,
 * so a change to one belongs in the other too.
 */
#include "shared/utf8.h"

namespace beepline {

std::optional<std::vector<Utf8Char>> SplitUtf8(std::string_view text) {
  std::vector<Utf8Char> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t code = 0;
    // The smallest code point that needs n bytes: C0 80 decodes to 0, below 0x80, and is refused.
    char32_t least = 0;
    if (b0 < 0x80) {
      n = 1;
      code = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      n = 2;
      code = b0 & 0x1F;
      least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      n = 3;
      code = b0 & 0x0F;
      least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      n = 4;
      code = b0 & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + n > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // Each trail byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
      code = (code << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are no UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    chars.push_back({i, n, code});
    i += n;
  }
  return chars;
}

std::size_t Utf8ErrorAt(std::string_view text) {
  // One pass without allocating: every line of beepline-encode's input goes
  // through here.
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Bounds-checked, so a sequence cut short by the end of text is an error at its lead byte.
  const auto trail = [&](std::size_t i) { return i < text.size() && (at(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = at(i);
    std::size_t length = 0;
    if (b < 0x80) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = trail(i + 1) ? 2 : 0;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // The second byte settles both cases: E0 A0 begins at U+0800, ED A0 would begin at U+D800.
      const bool overlong = b == 0xE0 && trail(i + 1) && at(i + 1) < 0xA0;
      const bool surrogate = b == 0xED && trail(i + 1) && at(i + 1) >= 0xA0;
      length = trail(i + 1) && trail(i + 2) && !overlong && !surrogate ? 3 : 0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      const bool overlong = b == 0xF0 && trail(i + 1) && at(i + 1) < 0x90;
      const bool tooHigh = b == 0xF4 && trail(i + 1) && at(i + 1) >= 0x90;
      length = trail(i + 1) && trail(i + 2) && trail(i + 3) && !overlong && !tooHigh ? 4 : 0;
    }
    if (length == 0) return i;
    i += length;
  }
  return text.size();
}

std::string AsUtf8(std::string_view text) {
  if (Utf8ErrorAt(text) == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Two bytes hold any value up to 0xFF: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace beepline
