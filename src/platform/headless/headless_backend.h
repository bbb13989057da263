// The deterministic backend for tests: no drawing, a virtual clock and a
// scripted user.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/clipboard.h"
#include "platform/window/frame_window.h"
#include "platform/window/window.h"
#include "platform/window/window_types.h"

namespace beepline::headless {

// Installs itself as the window backend for its lifetime. Time passes only
// when the test says so (Advance) or when a modal dialog or the main loop
// waits; timers and posted tasks then run in time order, one at a time.
//
// The test plays the user. It acts on windows directly (Click, Type, ...),
// registers in advance what it does inside a modal dialog (OnDialog) and
// how it answers each message box (ExpectMessage). Anything it did not
// expect fails the test with a picture of the window: a message box, a
// dialog that waits for a user who has no script, a dialog that does not end
// within ModalTimeLimitMs, a click on a hidden or disabled control.
class HeadlessBackend : public window::Backend {
 public:
  // The virtual clock starts at startTime (local time of the clock source).
  explicit HeadlessBackend(std::time_t startTime = 1'700'000'000);
  ~HeadlessBackend() override;

  // ---- time ----
  std::int64_t NowMs() const { return m_nowMs; }
  // Lets ms of virtual time pass, running posted tasks and due timers.
  void Advance(std::int64_t ms);
  // Runs posted tasks; no time passes.
  void RunPending();
  // From now on StartTimer and StartTimerAt refuse timer id.
  void RefuseTimer(int id) { m_refused.push_back(id); }
  // From now on every timer tick is delivered ms after it was due, as on a
  // busy machine; periodic timers stay on their nominal schedule.
  void DelayTimerTicks(std::int64_t ms) { m_tickDelayMs = ms; }
  bool HasTimer(const window::Window& w, int id) const;

  // ---- the scripted user ----
  using DialogScript = std::function<void(window::Window&)>;
  // The next modal run of template templateId runs script once its controls
  // are initialised. Scripts for one template are used in order.
  void OnDialog(int templateId, DialogScript script);
  // The next message box must show utf8Text with kind; it is answered with
  // answer (kIdOk, kIdYes, kIdNo).
  void ExpectMessage(std::string_view utf8Text, window::MessageKind kind,
                     int answer = window::kIdOk);
  // Fails the test for every expectation that no message box used.
  void VerifyExpectationsMet();

  struct ShownMessage {
    std::string text;  // UTF-8
    window::MessageKind kind;
    std::int64_t atMs;
  };
  const std::vector<ShownMessage>& Messages() const { return m_messages; }

  std::int64_t ModalTimeLimitMs = 15 * 60 * 1000;
  std::int64_t MainLoopTimeLimitMs = 60 * 60 * 1000;
  bool BusyCursor() const { return m_busy; }
  // Called at the start of RunMainLoop, to act while the program runs.
  std::function<void()> OnMainLoop;

  // ---- the clipboard, the backend's own for its lifetime ----
  void SetClipboardText(std::string_view utf8);
  std::string ClipboardText() const;  // UTF-8

  // ---- Backend ----
  void WindowCreated(window::Window& window) override;
  void WindowShown(window::Window& window) override;
  void WindowDestroyed(window::Window& window) override;
  void ControlChanged(window::Window& window, int id, window::Change what) override;
  void RunModal(window::Window& window) override;
  int ShowMessageBox(window::Window* owner, std::string_view text,
                     window::MessageKind kind) override;
  bool StartTimer(window::Window& window, int id, int periodMs) override;
  bool StartTimerAt(window::Window& window, int id, window::Instant deadline) override;
  void StopTimer(window::Window& window, int id) override;
  window::Instant Now() const override { return std::chrono::milliseconds(m_nowMs); }
  void Post(std::function<void()> task) override;
  void SetBusyCursor(bool busy) override { m_busy = busy; }
  void FrameCreated(window::FrameWindow&) override {}
  void FrameChanged(window::FrameWindow&) override {}
  void FrameDestroyed(window::FrameWindow& frame) override { m_minimized.erase(&frame); }
  void SetFrameMinimized(window::FrameWindow& frame, bool minimized) override;
  bool IsFrameMinimized(const window::FrameWindow& frame) const override {
    return m_minimized.contains(&frame);
  }
  void RunMainLoop() override;
  void QuitMainLoop() override { m_quit = true; }

 private:
  struct Timer {
    window::Window* window;
    std::weak_ptr<void> life;
    int id;
    int periodMs;  // 0: fires once
    std::int64_t dueMs;
    std::uint64_t order;
  };
  struct Expected {
    std::string text;
    window::MessageKind kind;
    int answer;
  };

  // Runs the earliest timer due at or before limitMs; false when none is.
  bool RunNextTimer(std::int64_t limitMs);
  std::int64_t NextTimerDue() const;  // -1 when no timer runs

  std::int64_t m_nowMs = 0;
  std::time_t m_startTime;
  std::vector<Timer> m_timers;
  std::uint64_t m_timerOrder = 0;
  std::int64_t m_tickDelayMs = 0;
  std::deque<std::function<void()>> m_posted;
  std::map<int, std::deque<DialogScript>> m_scripts;
  std::deque<Expected> m_expected;
  std::vector<ShownMessage> m_messages;
  std::vector<int> m_refused;
  std::set<const window::FrameWindow*> m_minimized;
  bool m_busy = false;
  bool m_quit = false;
  window::MemoryClipboard m_clipboard;
};

// ---- the user's hands; each fails the test when the control cannot be used ----
void Click(window::Window& w, int id);
// Types utf8 into an edit at its caret, one character (one change event) at
// a time; the first replaces the selected text, as a key does.
void Type(window::Window& w, int id, std::string_view utf8);
// Selects the whole text and types utf8 over it (an empty utf8 deletes it).
void Retype(window::Window& w, int id, std::string_view utf8);
// Deletes the last character of an edit.
void Backspace(window::Window& w, int id);
// Puts the focus into an edit and selects [start, end) in bytes (end -1:
// to the end), as the mouse does.
void SelectText(window::Window& w, int id, int start, int end);
// An edit key (Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V) on the focused control of a
// dialog; fails the test when it cannot act there.
void EditKey(window::Window& w, window::EditCommand command);
void SelectRow(window::Window& w, int id, int row);
void DoubleClick(window::Window& w, int id, int row);
// A key that moves in a list box. A page is the whole rows its template's
// height holds inside the frame: a row is as high as the font, 8 dialog units.
void PressKey(window::Window& w, int id, window::ListKey key);
void Enter(window::Window& w);
void Escape(window::Window& w);
// A menu, toolbar or accelerator command; fails when it is disabled.
void Command(window::FrameWindow& frame, int command);

// The UTF-8 text of a control, for assertions.
std::string Text(const window::Window& w, int id);
std::string RowText(const window::Window& w, int id, int row);

}  // namespace beepline::headless
