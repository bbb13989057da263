// One send without a window on the real clock: the port, the modem's reset,
// the schedule's steps at their moments, the signals that end it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modem/comm_line.h"
#include "modem/modem_answers.h"
#include "send/schedule/send_schedule.h"
#include "session/app_settings.h"
#include "shared/send_context.h"

namespace beepline::page {

using Clock = std::chrono::steady_clock;

// How a run ended.
enum class RunEnd {
  kSent,            // the hang-up went out after the whole sequence (a modem that
                    // talks confirmed the codes)
  kPortHeld,        // another program holds the port (after --wait, if given)
  kPortFailed,      // the port cannot be opened or set up
  kLineFailed,      // a command line could not be written, or the port went away,
                    // before the codes went out
  kModemFailed,     // the modem answered a failure; hung up
  kModemSilent,     // no result code to the reset, or to the prefix command after
                    // one to the reset; nothing dialled
  kInterrupted,     // SIGINT, SIGTERM or SIGHUP; hung up
  kNotRecorded,     // the observer could not record a step before its line; hung up
  kPossiblySent,    // the codes went out but were never confirmed: no result or a
                    // failure to them, or the line failed after them; hung up
                    // where the line allowed
  kDialUnfinished,  // the dial had no result when the codes were due, and its pauses
                    // outlast the alert wait: the codes would end it; hung up
  kDialUnanswered,  // the dial had no result when the codes were due; hung up
};

// What the modem said, and when (from the start of the run).
struct StampedAnswer {
  ModemAnswer answer;
  std::string after;  // "reset" or the step it followed
  std::chrono::nanoseconds at;
};

// A step that ran: its moment in the schedule and when it ran (its line
// went out at once), both from the start of the sequence (the prefix
// command).
struct StepTiming {
  SendStep step;
  std::chrono::milliseconds planned;
  std::chrono::nanoseconds actual;
};

// What the run tells the one who shows it, as it goes.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The port is open and the reset has gone out.
  virtual void Opened() {}
  // After the wait for the reset's answer: whether the modem talks.
  virtual void ResetAnswered(bool talks) { (void)talks; }
  // A step's line is about to go out; codes says whether it carries the
  // message's codes (the code command, or a dial line that holds them when
  // they are not sent apart). False stops the run before the line: the
  // modem is hung up and the run ends with kNotRecorded. The queue records
  // here how far a call got before it goes further.
  virtual bool BeforeLine(SendStep step, bool codes) {
    (void)step;
    (void)codes;
    return true;
  }
  // A step has run: its line has gone out (the status is told after the
  // line, so that showing it never makes the line late).
  virtual void StepRan(SendStep step) { (void)step; }
  // While waiting: the step that comes next and how long until it is due.
  virtual void Waiting(std::optional<SendStep> next, Clock::duration left) {
    (void)next;
    (void)left;
  }
};

struct RunOptions {
  std::chrono::milliseconds portWait{0};  // --wait: how long a held port is waited for
  bool blind = false;                     // --no-answers: a silent modem is sent to all the same
  bool waitingUpdates = false;            // call Waiting() every 200 ms or so
};

struct RunResult {
  RunEnd end = RunEnd::kPortFailed;
  bool resetAnswered = false;  // the modem gave a result code to its reset
  bool listened = false;       // the modem talked and was listened to to the end
  std::vector<StepTiming> steps;
  std::vector<StampedAnswer> answers;
  std::optional<HeardAnswer> failure;
};

// Opens the port of settings on line, resets the modem and waits up to
// kResetAnswerWait for its answer, then runs the schedule's steps at their
// moments from the prefix command. send is filled (number, text, carrier,
// numeric, group, mode); its CodeString is set by the dial step. A modem
// that stops answering after its reset is silent (SilentModem::kStop)
// unless options.blind. A port that goes away during the send ends it at
// once.
RunResult RunSend(const AppSettings& settings, SendContext& send, CommLine& line,
                  std::int16_t& hangUpWait, OverLimitReporter& overLimit, const RunOptions& options,
                  RunObserver& observer);

// How long the modem's answer to its reset is waited for; a modem that talks
// ends the wait at once. It also keeps the prefix command out of the reset:
// a modem that resets drops what it is sent meanwhile.
inline constexpr std::chrono::milliseconds kResetAnswerWait{2000};

}  // namespace beepline::page
