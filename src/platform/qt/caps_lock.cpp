/*
 * Reads the Caps Lock state from the X server and reports when it may have changed. The two halves
 * share no state: the watcher's callback carries no value, so the state itself comes from
 * QueryCapsLock.
 */
#include "platform/qt/caps_lock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cstdlib>

#if defined(BEEPLINE_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace beepline::qt {

std::optional<bool> QueryCapsLock() {
#if defined(BEEPLINE_HAVE_XCB)
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // No application object yet, or one not running on X11, ends here; nullopt means unknown, not
  // off.
  if (!connection) return std::nullopt;
  // The pointer query carries the modifier state, Lock included: one round
  // trip of the core protocol, no keyboard extension needed.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return std::nullopt;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
  if (!reply) return std::nullopt;
  const bool on = (reply->mask & XCB_MOD_MASK_LOCK) != 0;
  std::free(reply);
  return on;
#else
  return std::nullopt;
#endif
}

CapsLockWatcher::CapsLockWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed)) {}

// ApplicationActivate goes to the application object, so the filter must be installed there to see
// it. Returning the base result lets watched events travel on to their receiver.
bool CapsLockWatcher::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock) m_changed();
      break;
    case QEvent::ApplicationActivate:
      m_changed();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace beepline::qt
