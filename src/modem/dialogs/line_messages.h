// The serial line's problems as the user sees them.
#pragma once

#include "modem/comm_line.h"

namespace beepline {

// Shows each problem of the line in an exclamation box without owner, as the
// program always has: the port cannot be opened, or the line cannot be
// initialised.
//
// While the device hint is on (the open at start-up), a port that cannot be
// opened also says where its device is chosen, on one more line of the same
// box: a user who has never mapped the port learns that it is done in the
// modem settings, not by editing the profile file.
//
// Every other open comes from the modem settings, just after the user chose
// the port and its device: the box names both and asks for another device.
// No restart is needed there, so none is asked for.
class LineMessageBoxes : public LineReporter {
 public:
  void ReportLineProblem(LineProblem problem) override;
  void ReportPortNotOpened(const std::string& comName, const std::string& device) override;
  void SetDeviceHint(bool on) { m_deviceHint = on; }

 private:
  bool m_deviceHint = false;
};

}  // namespace beepline
