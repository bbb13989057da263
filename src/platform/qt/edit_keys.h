// The edit keys of the desktop, as the layer's edit commands. Internal to
// the Qt backend.
#pragma once

#include <optional>

#include "platform/window/window_types.h"

class QKeyEvent;

namespace beepline::qt {

// The edit command of an edit key: the desktop's keys for undo, cut, copy
// and paste (Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V, and Shift+Delete, Ctrl+Insert,
// Shift+Insert), so that the layer does them, never the widget.
std::optional<window::EditCommand> EditKeyCommand(const QKeyEvent& key);

// The redo keys: the layer's edits have none, and the widget's own undo
// history must not run beside the layer's.
bool IsWidgetOnlyEditKey(const QKeyEvent& key);

}  // namespace beepline::qt
