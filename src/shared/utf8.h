// UTF-8 as it arrives from outside (arguments, standard input, peers) and
// as it leaves in JSON: split into characters, where it stops being UTF-8,
// and one rule for bytes that are not UTF-8 at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beepline {

// One character of a UTF-8 text: where it is and what it is.
struct Utf8Char {
  std::size_t offset;
  std::size_t length;
  char32_t code;
};

// The characters of text, or nullopt when it is not UTF-8 (overlong forms,
// surrogates and code points beyond U+10FFFF included).
std::optional<std::vector<Utf8Char>> SplitUtf8(std::string_view text);

// The offset of the first byte where text stops being UTF-8 (its size when
// all of it is).
std::size_t Utf8ErrorAt(std::string_view text);

// text when it is UTF-8; otherwise every byte of it read as the code point
// of the same value (ISO 8859-1), so that bytes from a modem or a file name
// that is not UTF-8 still make a valid string and can be told apart byte by
// byte ("\xff" becomes "ÿ"). A text is taken whole or mapped whole.
std::string AsUtf8(std::string_view text);

}  // namespace beepline
