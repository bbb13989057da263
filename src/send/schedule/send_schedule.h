// The steps of one send and their moments, for every driver of a send.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "encoding/encoder.h"
#include "modem/comm_line.h"
#include "modem/dial_pauses.h"
#include "modem/modem_answers.h"
#include "session/app_settings.h"
#include "shared/send_context.h"
#include "shared/types.h"

namespace beepline {

// The four command lines of a send, in their order.
enum class SendStep { kPrefix, kDial, kCode, kHangUp };

// "prefix", "dial", "code", "hang-up".
std::string_view StepName(SendStep step);

// A step and its moment, counted from the start of the send (the prefix
// command's moment).
struct PlannedStep {
  SendStep step;
  std::chrono::milliseconds at;
  bool operator==(const PlannedStep&) const = default;
};

// What running a step came to.
enum class StepOutcome {
  kNext,             // done; the next step is due at NextAt()
  kFinished,         // the hang-up went out: the message has been sent
  kNotStarted,       // the prefix command could not be written (reported); nothing dialled
  kNotDialled,       // the encoder refused the message or the dial failed (reported)
  kFailedAfterDial,  // the code command could not be written (reported); the call is up
  kModemFailed,      // the modem answered a failure; the call may be up
  kHeld,             // the step waits for the modem's result to the codes: run it again
                     // once HeldStepDue(), or at NextAt() whatever came
  kModemSilent,      // the modem answered its reset but not the prefix command, and a
                     // silent modem is not sent to; nothing dialled
  kDialUnfinished,   // no result to the dial when the codes were due, and its pauses
                     // outlast the alert wait (PausesOutlastAlert); the call may be up
  kDialUnanswered,   // no result to the dial when the codes were due; the call may be up
  kPossiblySent,     // the hang-up went out (or could not), but the modem never
                     // confirmed the codes: they may have reached the pager
};

// What a send does with a modem that answered its reset and then stopped
// answering (its prefix command silenced it, say).
enum class SilentModem {
  kSendOnTimers,  // send on the timers alone, as to a modem that never talked (the window)
  kStop,          // end the send before the dial (a sender that needs the answers)
};

// An answer of the modem during a send, and the step that ran last before
// it came (none: it came before the prefix command went out).
struct HeardAnswer {
  ModemAnswer answer;
  std::optional<SendStep> after;
};

// SendSchedule is the send itself without a window: which command line goes
// out at which moment, and what the modem's answers mean for it. The send
// sequence dialog drives it with its timers and the user's Cancel, and
// beepline-send with its own clock and signals; both set each step's timer
// at start + NextAt(), so that a step that ran late never moves the next.
//
//   prefix   at 0 (ExtCommand; nothing is written when it is empty)
//   dial     3.5 s later (the encoder builds the code string and dials)
//   code     after the carrier's alert wait (split sending only)
//   hang-up  after the hang-up wait that the code command set, or, in
//            non-split sending, a second per code character plus the alert
//            and off waits after the dial
//
// The settings are read when each step runs, as the line reads them.
//
// Listening: when the prefix step runs, the answers the modem has left in
// the port are taken as old news, and the modem counts as one that talks if
// it has given any result code since its reset (CommLine::Talks). Only then
// does the schedule read the modem during the send, and every line waits
// for the result of the one before it:
//
//   - the dial waits for the prefix command's result: a modem that answered
//     its reset but not the prefix (ATQ1 silences it) is silent from here
//     on (SilentModem says what then);
//   - the codes wait for the dial's result: a dial that has not ended by
//     the codes' moment would be ended by them, so the send ends instead
//     (kDialUnfinished when the dial's pauses explain it);
//   - the hang-up waits for the codes' result, up to kResultWait past its
//     moment (kHeld): the page is sent only once the modem confirmed them,
//     and possibly sent (kPossiblySent) when it never did.
//
// A BUSY, NO DIALTONE, NO CARRIER, NO ANSWER or ERROR ends the send before
// the next step (kModemFailed), and the driver hangs up with Abort; once the
// codes have been confirmed, nothing the modem says takes the page back. A
// modem that never answered is sent to on the timers alone, without
// reading, as it always was.
//
// It shows nothing: the line and the encoder report their own problems, and
// the driver tells the user what the outcome means.
class SendSchedule {
 public:
  static constexpr std::chrono::milliseconds kDialDelay{3500};

  // How long past its moment the hang-up waits for the codes' result.
  static constexpr std::chrono::milliseconds kResultWait{5000};

  // Everything given by reference outlives the schedule; hangUpWait is the
  // one the line's SendCode sets.
  SendSchedule(const AppSettings& settings, SendContext& send, CommLine& line,
               const std::int16_t& hangUpWait, OverLimitReporter& overLimit,
               SilentModem silent = SilentModem::kSendOnTimers);

  // The whole send as the settings plan it now, for a code string of
  // codeLength characters to carrier: the moments that RunNext keeps.
  static std::vector<PlannedStep> Plan(const AppSettings& settings, Carrier carrier,
                                       std::size_t codeLength);

  // The step that runs next and its moment from the start; none once the
  // send has ended (finished, failed or aborted).
  std::optional<SendStep> Next() const;
  std::chrono::milliseconds NextAt() const { return m_at; }

  // Runs the next step: first Prepare, then, when that allows, the step's
  // command line.
  StepOutcome RunNext();

  // What stands before the next step's line, from what the modem has
  // answered meanwhile: kNext when the line may go out now, else the
  // outcome that holds it back (kHeld) or ends the send. A driver that must
  // know before the line goes out calls it first; RunNext calls it again.
  StepOutcome Prepare();
  // True once a step held back (kHeld) may run before NextAt(): the result
  // it waited for has come.
  bool HeldStepDue() const;
  bool Holding() const { return m_held && m_next == SendStep::kHangUp; }

  // The line that carries the codes (the code command, or the dial of
  // non-split sending) has gone out, and whether the modem confirmed it.
  bool CodesOut() const { return m_codesOut; }
  bool CodesConfirmed() const { return m_codesConfirmed; }
  // Whether a send that ends now may have reached the pager without the
  // modem saying so: the codes went out and were not confirmed. A failure
  // answered to a non-split dial says the call failed before its codes.
  bool PossiblySent() const;

  // Hangs up whatever the step and ends the send: after a cancel, a signal,
  // a failure of the line or of the modem.
  void Abort();

  // True when the modem answers and the schedule reads it: decided by the
  // prefix step, and turned off at the dial for a modem that did not answer
  // the prefix command.
  bool Listening() const { return m_listening; }
  // Reads what the modem has answered (only while listening and before the
  // end). Returns the failure that ends the send, once one has come; the
  // driver then calls Abort.
  std::optional<ResultCode> Listen();

  // Every answer heard during the send, in order.
  const std::vector<HeardAnswer>& Heard() const { return m_heard; }
  // The failure that ended the send and the step it followed, if one did.
  std::optional<HeardAnswer> Failure() const { return m_failure; }

 private:
  void End() { m_next.reset(); }
  // Whether the result the modem still owes is the one to step's line.
  bool Awaiting(SendStep step) const { return m_awaiting == step; }
  // The codes went out to a modem that talks and it has not confirmed them.
  bool CodesAwaited() const;

  const AppSettings& m_settings;
  SendContext& m_send;
  CommLine& m_line;
  const std::int16_t& m_hangUpWait;
  PagerEncoder m_encoder;
  std::optional<SendStep> m_next = SendStep::kPrefix;
  std::optional<SendStep> m_last;  // the step that ran last
  std::chrono::milliseconds m_at{0};
  SilentModem m_silent;
  bool m_listening = false;
  // While listening: the line whose result code has not come yet.
  std::optional<SendStep> m_awaiting;
  bool m_codesOut = false;
  bool m_codesInDial = false;  // non-split: the dial carried them
  bool m_codesConfirmed = false;
  bool m_held = false;  // the hang-up waits for the codes' result
  std::vector<HeardAnswer> m_heard;
  std::optional<HeardAnswer> m_failure;
};

}  // namespace beepline
