// Reading validated values out of dialog controls, with the framework's
// messages. On failure the message is shown, the focus moves to the field
// and its whole text is selected, and the caller keeps the dialog open.
#pragma once

#include <string>

#include "platform/window/window.h"

namespace beepline::window {

// A whole number in [min, max] (one optional sign, blanks around it
// allowed): "整数を入力してください。" when the text is no whole number,
// "%1 から %2 迄の整数を入力してください。" when it is one outside the range,
// however many digits it has.
bool ReadIntegerInRange(Window& window, int id, int min, int max, int& value);

// The text of a control with at most maxBytes bytes; otherwise
// "%1 文字以内で入力してください。".
bool ReadText(Window& window, int id, std::size_t maxBytes, std::string& value);

}  // namespace beepline::window
