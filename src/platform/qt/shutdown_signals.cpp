// SIGTERM, SIGHUP and SIGINT (Ctrl+C in the terminal the program was
// started from) as a forced shut-down on the GUI thread: the line is hung
// up, the settings saved and the pending log lines written, as on exit.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include "platform/qt/qt_backend.h"
#include "platform/window/forced_shutdown.h"

namespace beepline::qt {
namespace {

int gSignalPipe[2] = {-1, -1};

// Only write() here: the rest happens on the GUI thread when the pipe
// becomes readable.
void OnShutdownSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

void OnSignalPipeReadable() {
  char drain[64];
  while (::read(gSignalPipe[0], drain, sizeof drain) > 0) {
  }
  if (QtBackend* backend = QtBackend::Instance()) {
    backend->Deliver([] { window::BeginForcedShutdown(); });
  }
}

}  // namespace

void InstallShutdownSignals() {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  installed = true;
  auto* notifier =
      new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, &OnSignalPipeReadable);

  struct sigaction action {};
  action.sa_handler = &OnShutdownSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace beepline::qt
