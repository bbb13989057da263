// The send log as the user meets it: its problems in message boxes, and the
// open-log command.
#pragma once

#include <cstdint>
#include <string_view>

#include "composer/viewer_watch.h"
#include "platform/window/window.h"
#include "session/send_log.h"

namespace beepline {

// Shows each problem of a flush in an exclamation box over owner (may be
// null). It does not flush; SendLog decides what went wrong.
class LogMessageBoxes : public LogReporter {
 public:
  explicit LogMessageBoxes(window::Window* owner) : m_owner(owner) {}
  void ReportLogProblem(LogProblem problem) override;

 private:
  window::Window* m_owner;
};

// The open-log command: flushes (problems shown over owner), then shows the
// log. An editor of the user's own (editExeFile names a program) gets the
// log's path. The default setting ("NOTEPAD.EXE") means the desktop's
// viewer, and it gets a read-only UTF-8 copy in a private folder: the log
// stays CP932 byte for byte, which a UTF-8 desktop would show as mojibake.
// (Without a place for the copy the viewer gets the log itself.) Whether
// the viewer finds a program is known only later: viewers watches it, and
// when none is found a box over owner says so and names the log.
// 0, or -1 when nothing could be started (after the message).
std::int16_t OpenLogInEditor(SendLog& log, std::string_view editExeFile, ViewerWatch& viewers,
                             window::Window* owner);

}  // namespace beepline
