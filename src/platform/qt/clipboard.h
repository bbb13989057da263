// The desktop's clipboard and the edit keys. Internal to the Qt backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window/clipboard.h"
#include "platform/window/edit_commands.h"

class QKeyEvent;

namespace beepline::qt {

// The desktop's clipboard as the layer sees it: CP932 text, converted at
// this edge like every widget's text (a character CP932 cannot hold
// becomes "〓").
class DesktopClipboard : public window::Clipboard {
 public:
  std::string Text() const override;
  void SetText(std::string_view cp932) override;
  bool HasText() const override;
};

// The edit command of an edit key: the desktop's keys for undo, cut, copy
// and paste (Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V, and Shift+Delete, Ctrl+Insert,
// Shift+Insert), so that the layer does them, never the widget.
std::optional<window::EditCommand> EditKeyCommand(const QKeyEvent& key);

// The redo keys: the layer's edits have none, and the widget's own undo
// history must not run beside the layer's.
bool IsWidgetOnlyEditKey(const QKeyEvent& key);

}  // namespace beepline::qt
