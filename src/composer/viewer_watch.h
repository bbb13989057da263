// The desktop's viewer on the log or the help, watched until it has decided.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/window/window.h"

namespace beepline {

// ViewerWatch keeps the desktop's openers that are still deciding whether
// anything can show their file, and looks at them from a timer of its owner
// (the form, whose OnTimer hands it kTimerViewers). The window stays live
// meanwhile: an opener can take a while, and with no desktop environment it
// runs the viewer itself until the user closes it. When one gives up, its
// message is shown over the owner. It does not start anything itself.
class ViewerWatch {
 public:
  explicit ViewerWatch(window::Window& owner) : m_owner(owner) {}

  // Watches opening; message (CP932) is what the box says when nothing can
  // show the file. Without a timer there is no watching: the opener runs
  // all the same.
  void Watch(platform::DesktopOpening opening, std::string message);
  // Timer kTimerViewers of the owner.
  void OnTimer();
  bool Watching() const { return !m_watched.empty(); }

 private:
  struct Watched {
    platform::DesktopOpening opening;
    std::string message;
  };

  window::Window& m_owner;
  std::vector<Watched> m_watched;
};

}  // namespace beepline
