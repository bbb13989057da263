#include "platform/qt/qt_backend.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/qt/caps_lock.h"
#include "platform/qt/frame_view.h"
#include "platform/qt/look.h"
#include "platform/qt/message_box_dialog.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/window_view.h"

namespace beepline::qt {

using window::FrameWindow;
using window::Window;

// A window's timer and whether one of its ticks waits to be delivered.
class WindowTimer : public QTimer {
 public:
  explicit WindowTimer(QObject* parent) : QTimer(parent) {}
  bool pending = false;
};

// A timer that fires once, at a moment of the monotonic clock, to the
// microsecond: a timerfd that the event loop watches. A precise QTimer counts
// whole milliseconds and the loop rounds its wait up, so it wakes 1 to 2 ms
// late; the send's steps must be within 1 ms of their schedule. Where no
// timerfd can be had, a precise QTimer with the wait rounded up stands in.
//
// Either wakes the thread kFinalStretch before the deadline and waits the
// rest out on the clock. A thread that wakes from a wait of seconds on a
// busy or virtual machine gets its processor back anything from 0.1 to a few
// ms late; one that is already running when the deadline comes is not
// delayed by that, and nothing else of the event loop can run in between.
// The cost is at most kFinalStretch of one processor for each tick.
class DeadlineTimer : public QObject {
 public:
  DeadlineTimer(QObject* parent, std::function<void()> fired)
      : QObject(parent), m_fired(std::move(fired)) {}
  ~DeadlineTimer() override {
    if (m_fd >= 0) close(m_fd);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  static constexpr window::Instant kFinalStretch = std::chrono::milliseconds(2);

  void Start(window::Instant deadline) {
    m_deadline = deadline;
    const window::Instant wake = deadline - kFinalStretch;
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
      // A moment at or before the clock's start would disarm the timer.
      const std::int64_t ns = std::max<std::int64_t>(wake.count(), 1);
      itimerspec at{};
      at.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { Fire(); });
        return;
      }
      close(m_fd);
      m_fd = -1;
    }
    const window::Instant wait = std::max(wake - window::Now(), window::Instant::zero());
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_fallback, &QTimer::timeout, this, [this] { Fire(); });
    m_fallback->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
  }

  void Stop() {
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_fallback) m_fallback->stop();
    m_stopped = true;
  }

 private:
  void Fire() {
    if (m_stopped) return;
    if (m_fd >= 0) {
      std::uint64_t expirations = 0;
      if (read(m_fd, &expirations, sizeof expirations) < 0) return;  // not yet due
    }
    // Once only, also when the handler runs a modal loop of its own.
    Stop();
    while (window::Now() < m_deadline) {
      // The final stretch, on the clock.
    }
    m_fired();
  }

  std::function<void()> m_fired;
  window::Instant m_deadline{};
  int m_fd = -1;
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_fallback = nullptr;
  bool m_stopped = false;
};

namespace {

QtBackend* gInstance = nullptr;

QtClipboard& TheClipboard() {
  static QtClipboard clipboard;
  return clipboard;
}

// The frame's view when window is its hosted client form.
FrameView* HostingFrame(const Window& window) {
  FrameWindow* frame = window::HostFrame(window);
  return frame ? FrameView::Of(*frame) : nullptr;
}

QWidget* MainWidget() {
  FrameWindow* frame = window::MainFrame();
  FrameView* view = frame ? FrameView::Of(*frame) : nullptr;
  return view ? view->Main() : nullptr;
}

// What a dialog or message box of owner sits on: the owner's top-level
// widget, else the modal window on the screen, else the main window.
QWidget* OwnerWidget(const Window* owner) {
  if (owner) {
    if (WindowView* view = WindowView::Of(*owner); view && view->Top()) {
      return view->Top()->window();
    }
  }
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return MainWidget();
}

}  // namespace

QtBackend::QtBackend() : m_context(std::make_unique<QObject>()) {
  ApplyClassicLook();
  // The program ends when its frame closes, never because Qt saw the last
  // window go (a modal dialog may be all that is on the screen).
  QApplication::setQuitOnLastWindowClosed(false);
  gInstance = this;
  // Most endings of a modal run are seen right after the event that caused
  // them (Deliver); this catches any other before the loop waits.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_context.get(),
                     [this] { EndFinishedRuns(); });
  }
  qApp->installEventFilter(new CapsLockWatcher([this] { UpdateCapsLock(); }, m_context.get()));
  window::SetClipboard(&TheClipboard());
}

QtBackend::~QtBackend() {
  window::SetClipboard(nullptr);
  if (gInstance == this) gInstance = nullptr;
  if (m_busy) QApplication::restoreOverrideCursor();
  // Views, timers and pending posted calls go with their owner.
  m_context.reset();
}

QtBackend* QtBackend::Instance() { return gInstance; }

// ---- windows ----

QWidget* QtBackend::DialogParent(const Window& window) const {
  if (window.Template().kind != window::WindowKind::kDialog) return nullptr;
  return OwnerWidget(window.Owner());
}

void QtBackend::WindowCreated(Window& window) {
  if (WindowView* stale = WindowView::Of(window)) stale->Detach();
  auto* view = new WindowView(*this, window, DialogParent(window), m_context.get());
  if (FrameView* frame = HostingFrame(window)) frame->Host(view->Top());
}

void QtBackend::WindowShown(Window& window) {
  WindowView* view = WindowView::Of(window);
  if (!view) return;
  view->Show();
  if (FrameView* frame = HostingFrame(window)) frame->FitAndShow();
}

void QtBackend::WindowDestroyed(Window& window) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->first.first == &window) {
      it->second->stop();
      it->second->deleteLater();
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_deadlines.begin(); it != m_deadlines.end();) {
    if (it->first.first == &window) {
      it->second->Stop();
      it->second->deleteLater();
      it = m_deadlines.erase(it);
    } else {
      ++it;
    }
  }
  if (WindowView* view = WindowView::Of(window)) view->Detach();
}

void QtBackend::ControlChanged(Window& window, int id, window::Change what) {
  if (WindowView* view = WindowView::Of(window)) view->Update(id, what);
}

// ---- modal runs ----

void QtBackend::Deliver(const std::function<void()>& event) {
  event();
  EndFinishedRuns();
}

void QtBackend::EndFinishedRuns() {
  for (const ModalRun& run : m_runs) {
    if (run.window->IsEnded()) run.loop->exit(0);
  }
}

bool QtBackend::IsEndingModal(const Window& window) const {
  return window.IsEnded() && std::any_of(m_runs.begin(), m_runs.end(), [&](const ModalRun& run) {
           return run.window == &window;
         });
}

void QtBackend::RunModal(Window& window) {
  if (WindowView* view = WindowView::Of(window)) view->MakeModal();
  QEventLoop loop;
  m_runs.push_back({&window, &loop});
  while (!window.IsEnded()) {
    // The program is quitting: like a quit message in a dialog's loop, it
    // ends the dialog (as cancelled) so that everything can unwind.
    if (m_quitPending || loop.exec() < 0) {
      if (!window.IsEnded()) window.EndDialog(window::kIdCancel);
      break;
    }
  }
  std::erase_if(m_runs, [&](const ModalRun& run) { return run.loop == &loop; });
}

int QtBackend::ShowMessageBox(Window* owner, std::string_view text, window::MessageKind kind) {
  const int unanswered = kind == window::MessageKind::kQuestion ? window::kIdNo : window::kIdOk;
  if (m_quitPending) return unanswered;
  MessageBoxDialog box(OwnerWidget(owner), ToQString(text), kind);
  m_boxes.push_back(&box);
  box.exec();
  std::erase(m_boxes, &box);
  // A timer that ran while the box was open may have ended a modal run.
  EndFinishedRuns();
  return box.Answer();
}

void QtBackend::ForcedShutdownStarted() {
  const std::vector<MessageBoxDialog*> open = m_boxes;
  for (MessageBoxDialog* box : open) box->Abandon();
}

// ---- time and posting ----

bool QtBackend::StartTimer(Window& window, int id, int periodMs) {
  StopTimer(window, id);
  auto* timer = new WindowTimer(m_context.get());
  // The coarse default may be 5 % off, 0.9 s on an 18 s wait of the send.
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(periodMs, 1));
  QObject::connect(timer, &QTimer::timeout, m_context.get(),
                   [this, timer, target = &window, id, life = window.LifeToken()] {
                     PostTick(timer, target, id, life);
                   });
  timer->start();
  m_timers[{&window, id}] = timer;
  return true;
}

void QtBackend::PostTick(WindowTimer* timer, Window* target, int id, std::weak_ptr<void> life) {
  // Qt never fires a timer again while its own timeout is still running,
  // and a tick's handler may run a modal loop (a message box, a dialog) in
  // which this timer must keep ticking. So the tick is posted and the
  // timeout returns at once; a tick not yet delivered is not posted twice.
  if (timer->pending) return;
  timer->pending = true;
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, guard = QPointer<WindowTimer>(timer), target, id, life = std::move(life)] {
        if (!guard || !guard->isActive()) return;  // stopped meanwhile
        guard->pending = false;
        if (life.expired() || IsEndingModal(*target)) return;
        Deliver([&] { target->DeliverTimer(id); });
      },
      Qt::QueuedConnection);
}

bool QtBackend::StartTimerAt(Window& window, int id, window::Instant deadline) {
  StopTimer(window, id);
  auto* timer =
      new DeadlineTimer(m_context.get(), [this, target = &window, id, life = window.LifeToken()] {
        if (life.expired() || IsEndingModal(*target)) return;
        Deliver([&] { target->DeliverTimer(id); });
      });
  timer->Start(deadline);
  m_deadlines[{&window, id}] = timer;
  return true;
}

void QtBackend::StopTimer(Window& window, int id) {
  // Later: this may run inside the timer's own tick.
  if (const auto it = m_timers.find({&window, id}); it != m_timers.end()) {
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
  }
  if (const auto it = m_deadlines.find({&window, id}); it != m_deadlines.end()) {
    it->second->Stop();
    it->second->deleteLater();
    m_deadlines.erase(it);
  }
}

void QtBackend::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(
      m_context.get(), [this, task = std::move(task)] { Deliver(task); }, Qt::QueuedConnection);
}

void QtBackend::SetBusyCursor(bool busy) {
  if (busy == m_busy) return;
  m_busy = busy;
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// ---- the frame ----

void QtBackend::FrameCreated(FrameWindow& frame) {
  if (FrameView* stale = FrameView::Of(frame)) stale->Detach();
  new FrameView(*this, frame, m_context.get());
  UpdateCapsLock();
}

void QtBackend::FrameChanged(FrameWindow& frame) {
  if (FrameView* view = FrameView::Of(frame)) view->Update();
}

void QtBackend::FrameDestroyed(FrameWindow& frame) {
  if (FrameView* view = FrameView::Of(frame)) view->Detach();
}

void QtBackend::SetFrameMinimized(FrameWindow& frame, bool minimized) {
  FrameView* view = FrameView::Of(frame);
  if (!view || !view->Main()) return;
  if (minimized) {
    view->Main()->showMinimized();
  } else {
    view->Main()->showNormal();
  }
}

bool QtBackend::IsFrameMinimized(const FrameWindow& frame) const {
  FrameView* view = FrameView::Of(frame);
  return view && view->Main() && view->Main()->isMinimized();
}

void QtBackend::UpdateCapsLock() {
  FrameWindow* frame = window::MainFrame();
  if (!frame || !FrameView::Of(*frame)) return;
  const std::optional<bool> on = QueryCapsLock();
  if (on && *on == frame->PaneText(1).empty()) frame->SetCapsLock(*on);
}

// ---- the main loop ----

void QtBackend::RunMainLoop() {
  if (!m_quitPending) {
    if (FrameWindow* frame = window::MainFrame()) {
      FrameView* view = FrameView::Of(*frame);
      if (view && view->Main() && !view->Main()->isVisible()) view->FitAndShow();
    }
    m_mainLoopRunning = true;
    QApplication::exec();
    m_mainLoopRunning = false;
  }
  m_quitPending = false;
  // What the last events left for deletion goes now, not at exit.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::QuitMainLoop() {
  m_quitPending = true;
  for (const ModalRun& run : m_runs) run.loop->exit(0);
  const std::vector<MessageBoxDialog*> open = m_boxes;
  for (MessageBoxDialog* box : open) box->Abandon();
  // Only a running main loop may be told: Qt keeps a quit that no loop
  // took and would end every later loop at once.
  if (m_mainLoopRunning) QCoreApplication::exit(0);
}

// ---- what is on the screen ----

QWidget* WindowWidget(const Window& window) {
  WindowView* view = WindowView::Of(window);
  return view ? view->Top() : nullptr;
}

QWidget* ControlWidget(const Window& window, int id) {
  WindowView* view = WindowView::Of(window);
  return view ? view->Control(id) : nullptr;
}

QRect ControlGeometry(const Window& window, int id) {
  QWidget* widget = ControlWidget(window, id);
  return widget ? widget->geometry() : QRect();
}

QMainWindow* FrameWidget(const FrameWindow& frame) {
  FrameView* view = FrameView::Of(frame);
  return view ? view->Main() : nullptr;
}

QMenu* FramePopup(const FrameWindow& frame, int index) {
  FrameView* view = FrameView::Of(frame);
  return view ? view->Popup(index) : nullptr;
}

QToolButton* ToolbarButton(const FrameWindow& frame, int command) {
  FrameView* view = FrameView::Of(frame);
  return view ? view->Button(command) : nullptr;
}

QLabel* StatusPane(const FrameWindow& frame, int pane) {
  FrameView* view = FrameView::Of(frame);
  return view ? view->Pane(pane) : nullptr;
}

bool SaveScreenshot(const Window& window, const QString& path) {
  QWidget* widget = WindowWidget(window);
  return widget && widget->grab().save(path, "PNG");
}

bool SaveScreenshot(const FrameWindow& frame, const QString& path) {
  QMainWindow* widget = FrameWidget(frame);
  return widget && widget->grab().save(path, "PNG");
}

bool SaveMenuScreenshot(FrameWindow& frame, int popupIndex, const QString& path) {
  QMainWindow* main = FrameWidget(frame);
  QMenu* popup = FramePopup(frame, popupIndex);
  if (!main || !popup) return false;
  const QRect title = main->menuBar()->actionGeometry(popup->menuAction());
  popup->popup(main->menuBar()->mapToGlobal(title.bottomLeft()));
  const bool saved = popup->grab().save(path, "PNG");
  popup->hide();
  return saved;
}

}  // namespace beepline::qt
