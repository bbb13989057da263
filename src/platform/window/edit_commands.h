// The edit menu's commands and the edit keys: undo, cut, copy and paste on
// the focused edit of a window.
#pragma once

#include <optional>

#include "platform/window/window.h"

namespace beepline::window {

// The framework's command ids of the edit menu.
inline constexpr int kIdEditCopy = 57634;
inline constexpr int kIdEditCut = 57635;
inline constexpr int kIdEditPaste = 57637;
inline constexpr int kIdEditUndo = 57643;

// The edit command of a command id, if it is one.
std::optional<EditCommand> EditCommandOf(int command);

// Whether command can act on control id of window (Window::CanEdit).
bool CanDoEditCommand(const Window& window, int id, EditCommand command);

// Carries out command on control id as the user's own action (Window::User*);
// false when it cannot act, and then nothing happens.
bool DoEditCommand(Window& window, int id, EditCommand command);

}  // namespace beepline::window
