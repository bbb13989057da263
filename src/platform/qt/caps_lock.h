// The Caps Lock state, where the window system tells it.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace beepline::qt {

// The state now on X11; nothing on other platforms (offscreen, Wayland),
// where the indicator then never shows.
std::optional<bool> QueryCapsLock();

// Calls changed whenever the state may have changed: a Caps Lock key went
// down or up, or the application became active again (the key may have been
// pressed in another program meanwhile).
class CapsLockWatcher : public QObject {
 public:
  CapsLockWatcher(std::function<void()> changed, QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_changed;
};

}  // namespace beepline::qt
