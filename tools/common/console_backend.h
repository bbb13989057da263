// A window backend for command-line tools: message boxes become lines of
// text, and there is nothing else to show.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/window/backend.h"

namespace beepline::tools {

// Installs itself as the window backend for its lifetime, so that code which
// reports through window::MessageBox (the encoder's over-limit message) runs
// in a tool without a window system. Each message text is written as one
// UTF-8 line to stream (none when stream is null) and answered with OK, or
// No for a question, so that nothing is confirmed unseen.
//
// It is not for anything that opens windows: a window created under it
// shows nothing, a modal run ends at once as cancelled and timers refuse to
// start.
class ConsoleBackend : public window::Backend {
 public:
  explicit ConsoleBackend(std::FILE* stream);
  ~ConsoleBackend() override;
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  // How many message boxes were shown since the start.
  long MessageCount() const { return messages_; }

  void WindowCreated(window::Window&) override {}
  void WindowShown(window::Window&) override {}
  void WindowDestroyed(window::Window&) override {}
  void ControlChanged(window::Window&, int, window::Change) override {}
  void RunModal(window::Window& window) override;
  int ShowMessageBox(window::Window* owner, std::string_view text,
                     window::MessageKind kind) override;
  bool StartTimer(window::Window&, int, int) override { return false; }
  void StopTimer(window::Window&, int) override {}
  void Post(std::function<void()>) override {}
  void SetBusyCursor(bool) override {}
  void FrameCreated(window::FrameWindow&) override {}
  void FrameChanged(window::FrameWindow&) override {}
  void FrameDestroyed(window::FrameWindow&) override {}
  void RunMainLoop() override {}
  void QuitMainLoop() override {}

 private:
  std::FILE* stream_;
  long messages_ = 0;
};

}  // namespace beepline::tools
