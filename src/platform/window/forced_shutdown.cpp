// The modal runs in progress and the forced shut-down that ends them: a
// message box is a modal run too, and answers at once once shut-down began
// (message_box.cpp).
#include "platform/window/forced_shutdown.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/window/backend.h"

namespace beepline::window {
namespace {

bool gForcedShutdown = false;
std::vector<ModalRun*> gModal;
std::function<void()> gCloseMainWindow;

// Closes the main window from the main loop. While modal runs are still
// unwinding, the last of them to return posts this again (PopModalRun).
void PostCloseMainWindow() {
  CurrentBackend().Post([] {
    if (!gModal.empty()) return;
    if (gCloseMainWindow) {
      // A copy: the frame may be gone, and have cleared this, once it closed.
      const std::function<void()> close = gCloseMainWindow;
      close();
    } else {
      CurrentBackend().QuitMainLoop();
    }
  });
}

}  // namespace

void PushModalRun(ModalRun& run) { gModal.push_back(&run); }

void PopModalRun(ModalRun& run) {
  std::erase(gModal, &run);
  if (gModal.empty() && gForcedShutdown) PostCloseMainWindow();
}

void SetMainWindowClose(std::function<void()> close) { gCloseMainWindow = std::move(close); }

void BeginForcedShutdown() {
  if (gForcedShutdown) return;
  gForcedShutdown = true;
  CurrentBackend().ForcedShutdownStarted();
  // Innermost first: each dialog gets its own cancel handling; one that
  // stays open is ended.
  const std::vector<ModalRun*> running = gModal;
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    if (std::find(gModal.begin(), gModal.end(), *it) == gModal.end()) continue;
    (*it)->CancelForShutdown();
  }
  if (gModal.empty()) PostCloseMainWindow();
}

bool ForcedShutdownRequested() { return gForcedShutdown; }
void ResetForcedShutdown() { gForcedShutdown = false; }

}  // namespace beepline::window
