// The serial line's problems as the user sees them.
#pragma once

#include "modem/comm_line.h"

namespace beepline {

// Shows each problem of the line in an exclamation box without owner, as the
// program always has: the port cannot be opened, or the line cannot be
// initialised.
//
// What a port that cannot be opened says depends on which open it was:
// - at start-up it also says where its device is chosen, on one more line of
//   the same box: a user who has never mapped the port learns that it is
//   done in the modem settings, not by editing the profile file;
// - just after the user chose the port and its device in the modem
//   settings, the box names both and asks for another device (no restart is
//   needed there, so none is asked for);
// - at a send, the plain message.
enum class OpenMoment { kSend, kStartUp, kDeviceChosen };

class LineMessageBoxes : public LineReporter {
 public:
  void ReportLineProblem(LineProblem problem) override;
  void ReportPortNotOpened(const std::string& comName, const std::string& device) override;
  void SetOpenMoment(OpenMoment moment) { m_moment = moment; }

 private:
  OpenMoment m_moment = OpenMoment::kSend;
};

}  // namespace beepline
