// The modal runs in progress and the forced shut-down that ends them: a
// message box is a modal run too, and answers at once once shut-down began.
#include "platform/window/modal_stack.h"

#include <algorithm>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/frame_window.h"
#include "platform/window/message_box.h"

namespace beepline::window {
namespace {

bool gForcedShutdown = false;
std::vector<Window*> gModal;

// Closes the main frame from the main loop. While modal runs are still
// unwinding, the last of them to return posts this again (ModalStack::Pop).
void PostCloseMainFrame() {
  CurrentBackend().Post([] {
    if (!gModal.empty()) return;
    if (FrameWindow* frame = MainFrame()) {
      frame->Close();
    } else {
      CurrentBackend().QuitMainLoop();
    }
  });
}

}  // namespace

void ModalStack::Push(Window* window) { gModal.push_back(window); }
void ModalStack::Pop(Window* window) {
  std::erase(gModal, window);
  if (gModal.empty() && gForcedShutdown) PostCloseMainFrame();
}

int MessageBox(Window* owner, std::string_view text, MessageKind kind) {
  if (gForcedShutdown) return kind == MessageKind::kQuestion ? kIdNo : kIdOk;
  return CurrentBackend().ShowMessageBox(owner, text, kind);
}

void BeginForcedShutdown() {
  if (gForcedShutdown) return;
  gForcedShutdown = true;
  CurrentBackend().ForcedShutdownStarted();
  // Innermost first: each dialog gets its own cancel handling (the send
  // sequence hangs the modem up there); one that stays open is ended.
  std::vector<Window*> running = gModal;
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    if (std::find(gModal.begin(), gModal.end(), *it) == gModal.end()) continue;
    (*it)->OnCancel();
    if (!(*it)->IsEnded()) (*it)->EndDialog(kIdCancel);
  }
  if (gModal.empty()) PostCloseMainFrame();
}

bool ForcedShutdownRequested() { return gForcedShutdown; }
void ResetForcedShutdown() { gForcedShutdown = false; }

}  // namespace beepline::window
