// Small helpers for the plain ASCII parts of the program's text: settings
// values, typed numbers, mode strings.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace beepline {

// ASCII letters in lower case; every other byte (CP932 included) as it is.
constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte for byte equal but for the case of ASCII letters: INI names, port
// and program names, list rows.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

// text without the blanks and tabs at either end.
constexpr std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of text when all of it is a decimal number (a leading '-'
// allowed, nothing else around it), or nullopt.
inline std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A whole number in [low, high] written in digits alone, at most six of
// them (no sign, no blanks): a count or a time typed on a command line or
// set in a settings key. nullopt for anything else.
constexpr std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A 16-bit whole number as a user or a settings file writes it: blanks
// around it and a leading '+' or '-' allowed. nullopt for anything else,
// also for a number outside the 16-bit range.
inline std::optional<std::int16_t> ParseInt16(std::string_view text) {
  text = TrimBlanks(text);
  // One sign at most: "+-5" is not a number.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  const std::optional<int> value = ParseDecimal(text);
  if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
      *value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(*value);
}

}  // namespace beepline
