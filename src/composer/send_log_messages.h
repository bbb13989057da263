// The send log as the user meets it: its problems in message boxes, and the
// open-log command.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window/window.h"
#include "session/send_log.h"

namespace beepline {

// Shows each problem of a flush in an exclamation box over owner (may be
// null). It does not flush; SendLog decides what went wrong.
class LogMessageBoxes : public LogReporter {
 public:
  explicit LogMessageBoxes(window::Window* owner) : owner_(owner) {}
  void ReportLogProblem(LogProblem problem) override;

 private:
  window::Window* owner_;
};

// The open-log command: flushes (problems shown over owner), then starts the
// editExeFile program with the log's path. 0, or -1 when the editor could not
// be started (after the message).
std::int16_t OpenLogInEditor(SendLog& log, std::string_view editExeFile, window::Window* owner);

}  // namespace beepline
