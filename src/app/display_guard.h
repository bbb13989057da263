// Start-up without a display ends in one line and status 1, not in abort().
#pragma once

namespace beepline::app {

// Qt ends the process with abort() and a core dump when no platform plugin
// starts, as without a display. A DisplayGuard, made before the
// QApplication, holds Qt's messages back while it is armed; should Qt give
// up in that time, the program says why in one line on standard error and
// ends with status 1 instead. Release() (once the QApplication is up, or at
// the latest the destructor) hands the messages held on to Qt's usual output.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

  void Release();

 private:
  bool m_armed = true;
};

}  // namespace beepline::app
