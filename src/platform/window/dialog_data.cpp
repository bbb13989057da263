#include "platform/window/dialog_data.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/sjis.h"
#include "shared/text.h"

namespace beepline::window {
namespace {

// The framework's validation messages.
constexpr std::string_view kNotInteger = "整数を入力してください。";
constexpr std::string_view kOutOfRange = "%1 から %2 迄の整数を入力してください。";
constexpr std::string_view kTooLong = "%1 文字以内で入力してください。";

std::string Format(std::string_view pattern, std::string_view a, std::string_view b = {}) {
  std::string out(pattern);
  if (auto p = out.find("%1"); p != std::string::npos) out.replace(p, 2, a);
  if (auto p = out.find("%2"); p != std::string::npos) out.replace(p, 2, b);
  return out;
}

// The message, then the focus to the field with its whole text selected.
bool Fail(Window& window, int id, const std::string& utf8) {
  window.MessageBox(sjis::FromUtf8(utf8), MessageKind::kExclamation);
  window.SetFocus(id);
  window.SetEditSel(id, 0, -1);
  return false;
}

// The value of a whole number as the user types it: blanks around it, one
// '+' or '-', then digits; nullopt for any other text. The value stops
// growing at kSaturated, far outside the range of any field, so that a
// number too long for a machine word is still a number out of range.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  constexpr std::int64_t kSaturated = 1'000'000'000'000'000;
  text = TrimBlanks(text);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kSaturated);
  }
  return negative ? -value : value;
}

}  // namespace

bool ReadIntegerInRange(Window& window, int id, int min, int max, int& value) {
  const std::optional<std::int64_t> parsed = ParseWholeNumber(window.GetText(id));
  if (!parsed) return Fail(window, id, std::string(kNotInteger));
  if (*parsed < min || *parsed > max) {
    return Fail(window, id, Format(kOutOfRange, std::to_string(min), std::to_string(max)));
  }
  value = static_cast<int>(*parsed);
  return true;
}

bool ReadText(Window& window, int id, std::size_t maxBytes, std::string& value) {
  std::string text = window.GetText(id);
  if (text.size() > maxBytes) return Fail(window, id, Format(kTooLong, std::to_string(maxBytes)));
  value = std::move(text);
  return true;
}

}  // namespace beepline::window
