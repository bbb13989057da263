#include "shared/utf8.h"

namespace beepline {

std::optional<std::vector<Utf8Char>> SplitUtf8(std::string_view text) {
  std::vector<Utf8Char> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t code = 0;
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
  // The longest start that is UTF-8, found one character at a time.
  std::size_t good = 0;
  while (good < text.size()) {
    std::size_t next = good + 1;
    while (next <= text.size() && next - good <= 4 && !SplitUtf8(text.substr(good, next - good))) {
      ++next;
    }
    if (next > text.size() || next - good > 4) return good;
    good = next;
  }
  return good;
}

std::string AsUtf8(std::string_view text) {
  if (SplitUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace beepline
