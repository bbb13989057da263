// Message boxes: the caption is always "Beepline".
#pragma once

#include <string_view>

#include "platform/window/window_types.h"

namespace beepline::window {

class Window;

// Shows text (CP932) in a modal message box owned by owner (may be null) and
// returns kIdOk, kIdYes or kIdNo. Timers keep firing while it is open.
int MessageBox(Window* owner, std::string_view text, MessageKind kind);

}  // namespace beepline::window
