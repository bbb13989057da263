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
#include "platform/qt/clipboard.h"
#include "platform/qt/frame_view.h"
#include "platform/qt/look.h"
#include "platform/qt/message_box_dialog.h"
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
      : QObject(parent), fired_(std::move(fired)) {}
  ~DeadlineTimer() override {
    if (fd_ >= 0) close(fd_);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  static constexpr window::Instant kFinalStretch = std::chrono::milliseconds(2);

  void Start(window::Instant deadline) {
    deadline_ = deadline;
    const window::Instant wake = deadline - kFinalStretch;
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
      // A moment at or before the clock's start would disarm the timer.
      const std::int64_t ns = std::max<std::int64_t>(wake.count(), 1);
      itimerspec at{};
      at.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Fire(); });
        return;
      }
      close(fd_);
      fd_ = -1;
    }
    const window::Instant wait = std::max(wake - window::Now(), window::Instant::zero());
    fallback_ = new QTimer(this);
    fallback_->setSingleShot(true);
    fallback_->setTimerType(Qt::PreciseTimer);
    QObject::connect(fallback_, &QTimer::timeout, this, [this] { Fire(); });
    fallback_->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
  }

  void Stop() {
    if (notifier_) notifier_->setEnabled(false);
    if (fallback_) fallback_->stop();
    stopped_ = true;
  }

 private:
  void Fire() {
    if (stopped_) return;
    if (fd_ >= 0) {
      std::uint64_t expirations = 0;
      if (read(fd_, &expirations, sizeof expirations) < 0) return;  // not yet due
    }
    // Once only, also when the handler runs a modal loop of its own.
    Stop();
    while (window::Now() < deadline_) {
      // The final stretch, on the clock.
    }
    fired_();
  }

  std::function<void()> fired_;
  window::Instant deadline_{};
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* fallback_ = nullptr;
  bool stopped_ = false;
};

namespace {

QtBackend* gInstance = nullptr;

DesktopClipboard& TheDesktopClipboard() {
  static DesktopClipboard clipboard;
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

QtBackend::QtBackend() : context_(std::make_unique<QObject>()) {
  ApplyClassicLook();
  // The program ends when its frame closes, never because Qt saw the last
  // window go (a modal dialog may be all that is on the screen).
  QApplication::setQuitOnLastWindowClosed(false);
  gInstance = this;
  // Most endings of a modal run are seen right after the event that caused
  // them (Deliver); this catches any other before the loop waits.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(),
                     [this] { EndFinishedRuns(); });
  }
  qApp->installEventFilter(new CapsLockWatcher([this] { UpdateCapsLock(); }, context_.get()));
  window::SetClipboard(&TheDesktopClipboard());
}

QtBackend::~QtBackend() {
  window::SetClipboard(nullptr);
  if (gInstance == this) gInstance = nullptr;
  if (busy_) QApplication::restoreOverrideCursor();
  // Views, timers and pending posted calls go with their owner.
  context_.reset();
}

QtBackend* QtBackend::Instance() { return gInstance; }

// ---- windows ----

QWidget* QtBackend::DialogParent(const Window& window) const {
  if (window.Template().kind != window::WindowKind::kDialog) return nullptr;
  return OwnerWidget(window.Owner());
}

void QtBackend::WindowCreated(Window& window) {
  if (WindowView* stale = WindowView::Of(window)) stale->Detach();
  auto* view = new WindowView(*this, window, DialogParent(window), context_.get());
  if (FrameView* frame = HostingFrame(window)) frame->Host(view->Top());
}

void QtBackend::WindowShown(Window& window) {
  WindowView* view = WindowView::Of(window);
  if (!view) return;
  view->Show();
  if (FrameView* frame = HostingFrame(window)) frame->FitAndShow();
}

void QtBackend::WindowDestroyed(Window& window) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == &window) {
      it->second->stop();
      it->second->deleteLater();
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = deadlines_.begin(); it != deadlines_.end();) {
    if (it->first.first == &window) {
      it->second->Stop();
      it->second->deleteLater();
      it = deadlines_.erase(it);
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
  for (const ModalRun& run : runs_) {
    if (run.window->IsEnded()) run.loop->exit(0);
  }
}

bool QtBackend::IsEndingModal(const Window& window) const {
  return window.IsEnded() && std::any_of(runs_.begin(), runs_.end(), [&](const ModalRun& run) {
           return run.window == &window;
         });
}

void QtBackend::RunModal(Window& window) {
  if (WindowView* view = WindowView::Of(window)) view->MakeModal();
  QEventLoop loop;
  runs_.push_back({&window, &loop});
  while (!window.IsEnded()) {
    // The program is quitting: like a quit message in a dialog's loop, it
    // ends the dialog (as cancelled) so that everything can unwind.
    if (quitPending_ || loop.exec() < 0) {
      if (!window.IsEnded()) window.EndDialog(window::kIdCancel);
      break;
    }
  }
  std::erase_if(runs_, [&](const ModalRun& run) { return run.loop == &loop; });
}

int QtBackend::ShowMessageBox(Window* owner, std::string_view text, window::MessageKind kind) {
  const int unanswered = kind == window::MessageKind::kQuestion ? window::kIdNo : window::kIdOk;
  if (quitPending_) return unanswered;
  MessageBoxDialog box(OwnerWidget(owner), ToQString(text), kind);
  boxes_.push_back(&box);
  box.exec();
  std::erase(boxes_, &box);
  // A timer that ran while the box was open may have ended a modal run.
  EndFinishedRuns();
  return box.Answer();
}

void QtBackend::ForcedShutdownStarted() {
  const std::vector<MessageBoxDialog*> open = boxes_;
  for (MessageBoxDialog* box : open) box->Abandon();
}

// ---- time and posting ----

bool QtBackend::StartTimer(Window& window, int id, int periodMs) {
  StopTimer(window, id);
  auto* timer = new WindowTimer(context_.get());
  // The coarse default may be 5 % off, 0.9 s on an 18 s wait of the send.
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(periodMs, 1));
  QObject::connect(timer, &QTimer::timeout, context_.get(),
                   [this, timer, target = &window, id, life = window.LifeToken()] {
                     PostTick(timer, target, id, life);
                   });
  timer->start();
  timers_[{&window, id}] = timer;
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
      context_.get(),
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
      new DeadlineTimer(context_.get(), [this, target = &window, id, life = window.LifeToken()] {
        if (life.expired() || IsEndingModal(*target)) return;
        Deliver([&] { target->DeliverTimer(id); });
      });
  timer->Start(deadline);
  deadlines_[{&window, id}] = timer;
  return true;
}

void QtBackend::StopTimer(Window& window, int id) {
  // Later: this may run inside the timer's own tick.
  if (const auto it = timers_.find({&window, id}); it != timers_.end()) {
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }
  if (const auto it = deadlines_.find({&window, id}); it != deadlines_.end()) {
    it->second->Stop();
    it->second->deleteLater();
    deadlines_.erase(it);
  }
}

void QtBackend::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(
      context_.get(), [this, task = std::move(task)] { Deliver(task); }, Qt::QueuedConnection);
}

void QtBackend::SetBusyCursor(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// ---- the frame ----

void QtBackend::FrameCreated(FrameWindow& frame) {
  if (FrameView* stale = FrameView::Of(frame)) stale->Detach();
  new FrameView(*this, frame, context_.get());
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
  if (!quitPending_) {
    if (FrameWindow* frame = window::MainFrame()) {
      FrameView* view = FrameView::Of(*frame);
      if (view && view->Main() && !view->Main()->isVisible()) view->FitAndShow();
    }
    mainLoopRunning_ = true;
    QApplication::exec();
    mainLoopRunning_ = false;
  }
  quitPending_ = false;
  // What the last events left for deletion goes now, not at exit.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::QuitMainLoop() {
  quitPending_ = true;
  for (const ModalRun& run : runs_) run.loop->exit(0);
  const std::vector<MessageBoxDialog*> open = boxes_;
  for (MessageBoxDialog* box : open) box->Abandon();
  // Only a running main loop may be told: Qt keeps a quit that no loop
  // took and would end every later loop at once.
  if (mainLoopRunning_) QCoreApplication::exit(0);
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
