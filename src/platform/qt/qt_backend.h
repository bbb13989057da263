// The Qt 6 Widgets backend of the window layer: real windows.
#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/delivery.h"
#include "platform/window/backend.h"
#include "platform/window/frame_window.h"
#include "platform/window/window.h"

class QEventLoop;
class QLabel;
class QMainWindow;
class QMenu;
class QObject;
class QToolButton;
class QWidget;

namespace beepline::qt {

class DeadlineTimer;
class MessageBoxDialog;
class WindowTimer;

// Shows the windows of the layer as Qt widgets and feeds the user's input
// and the time back into the layer. The layer keeps the state of every
// control; this backend only shows it, and what the user does reaches the
// windows through their User* operations, never by reading widgets back.
//
// It is not a test double (the headless backend is) and it does not decide
// anything about a dialog: which radio is checked, what Enter does, when a
// modal run ends are all the layer's. Needs a QApplication that outlives
// it; install it with window::SetBackend.
class QtBackend : public window::Backend, public Delivery {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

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
  void Post(std::function<void()> task) override;
  void SetBusyCursor(bool busy) override;
  void ForcedShutdownStarted() override;

  void FrameCreated(window::FrameWindow& frame) override;
  void FrameChanged(window::FrameWindow& frame) override;
  void FrameDestroyed(window::FrameWindow& frame) override;
  void SetFrameMinimized(window::FrameWindow& frame, bool minimized) override;
  bool IsFrameMinimized(const window::FrameWindow& frame) const override;

  void RunMainLoop() override;
  void QuitMainLoop() override;

  // ---- Delivery, for the views ----
  void Deliver(const std::function<void()>& event) override;
  bool IsEndingModal(const window::Window& window) const override;
  // The Qt backend that exists now, or null.
  static QtBackend* Instance();

 private:
  struct ModalRun {
    window::Window* window;
    QEventLoop* loop;
  };

  void EndFinishedRuns();
  void PostTick(WindowTimer* timer, window::Window* target, int id, std::weak_ptr<void> life);
  QWidget* DialogParent(const window::Window& window) const;
  void UpdateCapsLock();

  std::unique_ptr<QObject> m_context;  // owns views, timers and posted calls
  std::vector<ModalRun> m_runs;
  std::map<std::pair<const window::Window*, int>, WindowTimer*> m_timers;
  std::map<std::pair<const window::Window*, int>, DeadlineTimer*> m_deadlines;
  std::vector<MessageBoxDialog*> m_boxes;
  bool m_quitPending = false;
  bool m_mainLoopRunning = false;
  bool m_busy = false;
};

// Turns SIGTERM, SIGHUP and SIGINT into window::BeginForcedShutdown() on the GUI
// thread (the handler only writes to a pipe). Call once, after the
// QApplication exists; later calls do nothing.
void InstallShutdownSignals();

// ---- what is on the screen, for tests and screenshots ----
// Null (or an empty rectangle) when the window or control has no widget.
QWidget* WindowWidget(const window::Window& window);
QWidget* ControlWidget(const window::Window& window, int id);
// The control's rectangle in pixels, relative to its window's client area.
QRect ControlGeometry(const window::Window& window, int id);
QMainWindow* FrameWidget(const window::FrameWindow& frame);
// Popup index counts the menu bar's popups from 0.
QMenu* FramePopup(const window::FrameWindow& frame, int index);
QToolButton* ToolbarButton(const window::FrameWindow& frame, int command);
QLabel* StatusPane(const window::FrameWindow& frame, int pane);

// PNG pictures; false when there is nothing to grab or the file cannot be written.
bool SaveScreenshot(const window::Window& window, const QString& path);
bool SaveScreenshot(const window::FrameWindow& frame, const QString& path);
// Opens the popup below its menu bar title (its items enabled and checked
// as the frame says), grabs it and closes it again.
bool SaveMenuScreenshot(window::FrameWindow& frame, int popupIndex, const QString& path);

}  // namespace beepline::qt
