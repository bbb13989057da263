#include "platform/window/message_box.h"

#include "platform/window/backend.h"
#include "platform/window/dialog_template.h"
#include "platform/window/forced_shutdown.h"

namespace beepline::window {

int MessageBox(Window* owner, std::string_view text, MessageKind kind) {
  // Once a forced shut-down began, a box answers at once, as if cancelled.
  if (ForcedShutdownRequested()) return kind == MessageKind::kQuestion ? kIdNo : kIdOk;
  return CurrentBackend().ShowMessageBox(owner, text, kind);
}

}  // namespace beepline::window
