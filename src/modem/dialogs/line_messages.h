// The serial line's problems as the user sees them.
#pragma once

#include "modem/comm_line.h"

namespace beepline {

// Shows each problem of the line in an exclamation box without owner, as the
// program always has: the port cannot be opened, or the line cannot be
// initialised.
class LineMessageBoxes : public LineReporter {
 public:
  void ReportLineProblem(LineProblem problem) override;
};

}  // namespace beepline
