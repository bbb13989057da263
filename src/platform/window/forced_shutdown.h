// Shut-down from outside, and the modal runs in progress that it ends.
#pragma once

#include <functional>

namespace beepline::window {

// Shut-down from outside (SIGTERM, SIGHUP, SIGINT): every modal run and
// message box ends at once as cancelled (a question answers No), later ones
// end as soon as they start, and the main loop closes the main window. What
// the normal shut-down saves is saved.
void BeginForcedShutdown();
bool ForcedShutdownRequested();
// Clears the request (between tests).
void ResetForcedShutdown();

// ---- internal to the window layer ----

// A modal run in progress, as a forced shut-down sees it. Window::DoModal
// registers one for each of its runs, innermost last.
class ModalRun {
 public:
  // The run's own cancel handling (the send sequence hangs the modem up
  // there); a run that stays open after it is ended.
  virtual void CancelForShutdown() = 0;

 protected:
  ~ModalRun() = default;
};

void PushModalRun(ModalRun& run);
// Once the last run has returned after a forced shut-down began, the main
// window is closed from the main loop.
void PopModalRun(ModalRun& run);

// What a forced shut-down closes once no modal run is left: the main frame
// sets it while it is the main frame (null clears it). With none set, the
// main loop just ends.
void SetMainWindowClose(std::function<void()> close);

}  // namespace beepline::window
