// The interface between the window layer and what shows it.
#pragma once

#include <functional>
#include <string_view>

#include "platform/window/window_types.h"

namespace beepline::window {

// The backend shows these; it reaches their state through their own headers
// (platform/window/window.h, platform/window/frame_window.h), which build on
// this interface.
class FrameWindow;
class Window;

// A backend shows windows and feeds input and time into them. There are two:
// the Qt backend (real windows, real time) and the headless backend (no
// drawing, a virtual clock and a scripted user, for tests). Exactly one is
// installed at a time with SetBackend.
class Backend {
 public:
  virtual ~Backend() = default;

  // A window's controls exist (after OnCreate, before OnInit). Not shown yet.
  virtual void WindowCreated(Window& window) = 0;
  // Show a created window (modal dialogs just before their loop; forms and
  // popups at once).
  virtual void WindowShown(Window& window) = 0;
  // The window is gone; its view must be dropped.
  virtual void WindowDestroyed(Window& window) = 0;
  // Something of control id changed.
  virtual void ControlChanged(Window& window, int id, Change what) = 0;

  // Runs a nested event loop until window.IsEnded(); every timer keeps firing.
  virtual void RunModal(Window& window) = 0;
  virtual int ShowMessageBox(Window* owner, std::string_view text, MessageKind kind) = 0;

  // Timers call window.DeliverTimer(id) every periodMs through the event
  // loop, never inside another handler. StartTimer may refuse (false).
  virtual bool StartTimer(Window& window, int id, int periodMs) = 0;
  // A timer that ticks once, at deadline on the clock of Now() (at once, through
  // the event loop, when the deadline has passed). StopTimer stops it. The
  // fallback rounds the wait up to whole milliseconds of a periodic timer.
  virtual bool StartTimerAt(Window& window, int id, Instant deadline);
  virtual void StopTimer(Window& window, int id) = 0;
  // The monotonic clock that timers run on (virtual in the headless backend).
  virtual Instant Now() const;

  // Runs task later, from the event loop.
  virtual void Post(std::function<void()> task) = 0;

  virtual void SetBusyCursor(bool busy) = 0;

  // A forced shut-down has begun: close every open message box at once (it
  // answers as BeginForcedShutdown says, platform/window/forced_shutdown.h).
  // Modal windows are ended by the layer.
  virtual void ForcedShutdownStarted() {}

  // The main frame.
  virtual void FrameCreated(FrameWindow& frame) = 0;
  virtual void FrameChanged(FrameWindow& frame) = 0;  // bars, panes, menu checks, size
  virtual void FrameDestroyed(FrameWindow& frame) = 0;
  // The frame as an icon on the desktop, or back at its place; and whether
  // it is an icon now (the desktop may change that too, so the backend knows).
  virtual void SetFrameMinimized(FrameWindow& frame, bool minimized) = 0;
  virtual bool IsFrameMinimized(const FrameWindow& frame) const = 0;

  // The main loop: runs until QuitMainLoop.
  virtual void RunMainLoop() = 0;
  virtual void QuitMainLoop() = 0;
};

void SetBackend(Backend* backend);
Backend& CurrentBackend();
// CurrentBackend().Now().
Instant Now();

}  // namespace beepline::window
