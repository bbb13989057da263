#include "platform/window/backend.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/window/frame_window.h"
#include "platform/window/modal_stack.h"

namespace beepline::window {
namespace {

Backend* gBackend = nullptr;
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
const std::vector<Window*>& ModalStack::Windows() { return gModal; }

void SetBackend(Backend* backend) { gBackend = backend; }

Instant Backend::Now() const {
  return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
}

bool Backend::StartTimerAt(Window& window, int id, Instant deadline) {
  const Instant wait = std::max(deadline - Now(), Instant::zero());
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return StartTimer(window, id, static_cast<int>(std::min<std::int64_t>(ms, 0x7FFFFFFF)));
}

Instant Now() { return CurrentBackend().Now(); }

Backend& CurrentBackend() {
  if (!gBackend) {
    std::fputs("beepline: no window backend installed\n", stderr);
    std::abort();
  }
  return *gBackend;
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
