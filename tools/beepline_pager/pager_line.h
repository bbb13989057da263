// The simulated line as a whole: the pty, the modem on it and the paging
// centre behind it, driven by the owner's event loop.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "hayes_modem.h"
#include "paging_centre.h"
#include "pty_port.h"

namespace beepline::pager {

// Reads the port when the event loop says it is readable, answers through
// the modem's queue when it is writable, and runs the modem's timed steps
// at its deadline. It never waits itself: reading stops at EAGAIN, writing
// at a full port, so a display on the same loop keeps drawing.
class PagerLine {
 public:
  PagerLine(PtyPort& port, HayesModem::Timing modemTiming, PagingCentre::Timing centreTiming,
            CarrierRules rules, AppSettings settings);

  PagingCentre& Centre() { return centre_; }
  HayesModem& Modem() { return modem_; }

  // The steady clock the line runs on.
  static Nanoseconds Now();

  void OnReadable();
  void OnWritable();
  bool WantsToWrite() const { return !outputEmpty_; }
  // Runs the modem's steps that are due.
  void OnDeadline();
  // Milliseconds until the next step, or -1 for none.
  int MillisecondsToDeadline() const;

 private:
  void Flush();

  PtyPort& port_;
  PagingCentre centre_;
  HayesModem modem_;
  bool outputEmpty_ = true;
};

// One line of standard output for a call record: time, number, carrier,
// code string, displayed text (UTF-8), verdict, notes; tab-separated.
std::string FormatRecord(const CallRecord& record, std::time_t when);

}  // namespace beepline::pager
