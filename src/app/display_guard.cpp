#include "app/display_guard.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace beepline::app {
namespace {

// One message Qt gave while the guard was armed, with what its context named.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> held;
QtMessageHandler previous = nullptr;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Why no window can be opened, in a few words: the missing display when
// neither display is named and no platform that needs none was asked for,
// else what the window system's plugin said first.
std::string Reason() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    const std::string platform = Set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    if (platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland")) {
      return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
  }
  for (const HeldMessage& message : held) {
    if (message.category.starts_with("qt.qpa")) return message.text.trimmed().toStdString();
  }
  return "Qt could start no platform plugin";
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::lock_guard lock(heldMutex);
  if (type == QtFatalMsg) {
    // Qt aborts once this returns; nothing has been loaded or opened yet,
    // so the process may end here at once.
    const std::string line = "beepline: cannot open a window: " + Reason() + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
  }
  held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                  context.category ? context.category : "", context.line, text});
}

}  // namespace

DisplayGuard::DisplayGuard() { previous = qInstallMessageHandler(Hold); }

DisplayGuard::~DisplayGuard() { Release(); }

void DisplayGuard::Release() {
  if (!m_armed) return;
  m_armed = false;
  qInstallMessageHandler(previous);
  std::vector<HeldMessage> messages;
  {
    std::lock_guard lock(heldMutex);
    messages.swap(held);
  }
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    if (previous) {
      previous(m.type, context, m.text);
    } else {
      qt_message_output(m.type, context, m.text);
    }
  }
}

}  // namespace beepline::app
