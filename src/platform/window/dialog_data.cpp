#include "platform/window/dialog_data.h"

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

}  // namespace

bool ReadInteger(Window& window, int id, int& value) {
  const std::optional<std::int16_t> parsed = ParseInt16(window.GetText(id));
  if (!parsed) return Fail(window, id, std::string(kNotInteger));
  value = *parsed;
  return true;
}

bool ReadIntegerInRange(Window& window, int id, int min, int max, int& value) {
  int parsed = 0;
  if (!ReadInteger(window, id, parsed)) return false;
  if (parsed < min || parsed > max) {
    return Fail(window, id, Format(kOutOfRange, std::to_string(min), std::to_string(max)));
  }
  value = parsed;
  return true;
}

bool ReadText(Window& window, int id, std::size_t maxBytes, std::string& value) {
  std::string text = window.GetText(id);
  if (text.size() > maxBytes) return Fail(window, id, Format(kTooLong, std::to_string(maxBytes)));
  value = std::move(text);
  return true;
}

}  // namespace beepline::window
