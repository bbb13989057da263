// The simulated line as a whole: the pty, the modem on it and the paging
// centre behind it, driven by the owner's event loop.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "tools/beepline_pager/hayes_modem.h"
#include "tools/beepline_pager/paging_centre.h"
#include "tools/beepline_pager/pty_port.h"

namespace beepline::pager {

// Reads the port when the event loop says it is readable, answers through
// the modem's queue when it is writable, and runs the modem's timed steps
// at its deadline. It never waits itself: reading stops at EAGAIN, writing
// at a full port, so a display on the same loop keeps drawing.
class PagerLine {
 public:
  PagerLine(PtyPort& port, HayesModem::Timing modemTiming, PagingCentre::Timing centreTiming,
            CarrierRules rules, AppSettings settings,
            HayesModem::Answers answers = HayesModem::Answers::kTalks);

  PagingCentre& Centre() { return m_centre; }
  HayesModem& Modem() { return m_modem; }

  // The steady clock the line runs on.
  static Nanoseconds Now();

  void OnReadable();
  void OnWritable();
  bool WantsToWrite() const { return !m_outputEmpty; }
  // Runs the modem's steps that are due.
  void OnDeadline();
  // Milliseconds until the next step, or -1 for none.
  int MillisecondsToDeadline() const;

 private:
  void Flush();

  PtyPort& m_port;
  PagingCentre m_centre;
  HayesModem m_modem;
  bool m_outputEmpty = true;
};

// One line of standard output for a call record: time, number, carrier,
// code string, displayed text (UTF-8), verdict, notes if there are any, and
// last the outcome of the call (OutcomeText); tab-separated, every field
// through EscapeField.
std::string FormatRecord(const CallRecord& record, std::time_t when);

// text as it stands in a field of an output line. A backslash becomes
// "\\", TAB, LF and CR "\t", "\n" and "\r", and every other control
// byte (C0 and DEL), each byte of a C1 control (U+0080..U+009F) and every
// byte that is no part of a well-formed UTF-8 character "\xHH" (lower-case
// hex). A field so written holds no tab and no line end, nothing of it
// reaches a terminal as a control, and the escapes undone give text back.
std::string EscapeField(std::string_view text);

}  // namespace beepline::pager
