// The window's share of the modem: the port is opened for each of its sends
// and let go after it, so that the queue's runner and beepline-send can use
// the same modem while the window is open and idle.
#pragma once

#include <filesystem>

#include "modem/comm_line.h"
#include "platform/window/window.h"
#include "queue/port_wanted.h"

namespace beepline {

// What the start-up check found.
enum class LineCheck {
  kUsable,      // the port opened and the modem was reset; it has been let go
  kSenderBusy,  // a Beepline sender has the port now: the window waits its turn at the send
  kUnusable,    // the line has shown why (the port cannot be opened or set up)
};

// WindowLine owns the window's turns at the port of line. Take (before a
// send) leaves the window's mark for the port, so that the queue's runner
// claims no further job, and runs CLineTurnDlg until the port is open and
// the modem has answered its reset (or the wait for that is over); LetGo
// (after the send) closes the port and drops the mark. It is not for
// beepline-send, which opens its own line.
class WindowLine {
 public:
  // queueFolder is the page queue's folder, where the window leaves its
  // marks (queue::PortMarkFolder).
  WindowLine(CommLine& line, std::filesystem::path queueFolder);
  ~WindowLine() { LetGo(); }
  WindowLine(const WindowLine&) = delete;
  WindowLine& operator=(const WindowLine&) = delete;

  CommLine& Line() { return m_line; }
  const std::filesystem::path& QueueFolder() const { return m_queueFolder; }
  // Whether a Beepline sender other than this program has the port now.
  bool SenderOnLine() const;

  // Opens the port, resets the modem and lets the port go again. A port
  // that a Beepline sender holds shows nothing; one that cannot be used
  // shows the line's message.
  LineCheck Check();

  // The port for one send, the modem reset: true when the send may start.
  // False when the user cancelled the wait, or the port cannot be used (the
  // line has shown its message); nothing is open then.
  bool Take(window::Window* owner);
  // Closes the port and drops the mark; a line that is not open is left
  // alone.
  void LetGo();

 private:
  CommLine& m_line;
  std::filesystem::path m_queueFolder;
  queue::PortWantedMark m_mark;
};

// CLineTurnDlg (template 117, the look of the send sequence dialog) gets the
// port for one send: it opens it at once when it can; while a Beepline
// sender has it, the status line says that another page is on the line and
// the port is looked at again every half second. Once it is open, the modem
// has up to page::kResetAnswerWait (2 s) to answer its reset; a modem that
// answers ends the wait at once. The dialog ends with OK then, with Cancel
// (or Esc) when the user gives up, and is never shown (-1) when the port
// cannot be used at once (the line's message has been shown). A port that
// another program takes during the wait ends it with that message too.
class CLineTurnDlg : public window::Window {
 public:
  enum class State { kWaitingForLine, kResetting, kEnded };

  CLineTurnDlg(CommLine& line, window::Window* owner);

  State GetState() const { return m_state; }

  bool OnCreate() override;
  void OnInit() override;
  void OnTimer(int id) override;
  void OnCancel() override;
  // Enter must never start the send before the port is had.
  void OnOk() override {}

 private:
  enum class Turn { kOpen, kBusy, kUnusable };
  Turn TryOpen();
  void StartReset();
  void ShowState();
  void End(int result);

  CommLine& m_line;
  State m_state = State::kWaitingForLine;
};

}  // namespace beepline
