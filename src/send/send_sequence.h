// The small progress dialog during which one message is actually sent.
#pragma once

#include <cstdint>
#include <optional>

#include "encoding/dialogs/over_limit_box.h"
#include "modem/comm_line.h"
#include "platform/window/window.h"
#include "send/schedule/send_schedule.h"
#include "session/app_settings.h"
#include "shared/send_context.h"

namespace beepline {

// CSendSequenceDlg runs the timed AT command sequence of one send on the
// already open line: the user's prefix command at once, the dial command
// after 3.5 s, the code command after the carrier's alert wait, and the
// hang-up after the hang-up wait. The steps and their moments are the
// SendSchedule's; each step is a one-shot window timer at its deadline
// counted from the moment the dialog was created, on the event loop's
// monotonic clock: a step that ran late never delays the next one. The
// status line names the running step, and Cancel (or Esc) hangs up and ends
// the run at any time.
//
// A modem that answers is listened to every 100 ms: when it answers BUSY,
// NO DIALTONE, NO CARRIER, NO ANSWER or ERROR the call is hung up at once
// and the run ends with kIdCancel; ModemFailure() then says what it
// answered, for the caller's message. Each line also waits for the result
// of the one before, as the schedule says: the codes for the dial's (the
// run ends without them when it has not come by their moment), the hang-up
// for the codes' (up to SendSchedule::kResultWait past its moment; codes
// never confirmed end the run possibly sent). Why such a run ended is its
// Trouble(). A modem that never answered, or that its prefix command
// silenced, is sent to on the timers alone, as it always was.
//
// The caller fills the current send (number, text, carrier, numeric flag)
// before the run and acts on the result afterwards: kIdOk when the hang-up
// went out at the end, kIdCancel when the user cancelled or a step failed,
// -1 when the prefix command or the first timer failed and the dialog was
// never shown. The dialog writes the log and shows the final message of
// neither; it only fills CodeString through the encoder.
//
// It works on what it is given by reference: the settings (read at each
// step, so that changed waits count), the current send, the serial line and
// the hang-up wait that the line's SendCode sets.
class CSendSequenceDlg : public window::Window {
 public:
  enum class State {
    kStarting,        // being created: the prefix command has gone out
    kInitialising,    // waiting 3.5 s for the dial step
    kDialling,        // dialled; waiting for the alert wait (or, non-split, the end)
    kSendingMessage,  // the codes have gone out; waiting for the hang-up wait
    kDisconnecting,   // writing the hang-up command
    kEnded,           // the run has its result
  };

  // The pause between the prefix command and the dial command.
  static constexpr int kDialDelayMs = static_cast<int>(SendSchedule::kDialDelay.count());

  CSendSequenceDlg(const AppSettings& settings, SendContext& send, CommLine& line,
                   const std::int16_t& hangUpWait, window::Window* owner = nullptr);

  // Why a run that ended with kIdCancel ended, beyond the user's Cancel and
  // the steps' failures that showed their own message: for the caller's.
  enum class Trouble {
    kNone,
    kModemFailed,     // the modem answered a failure (ModemFailure())
    kDialUnfinished,  // no result to the dial by the codes' moment: its pauses
                      // outlast the alert wait
    kDialUnanswered,  // no result to the dial by the codes' moment
    kPossiblySent,    // the codes went out unconfirmed: no result or a failure to
                      // them (ModemFailure()), or the line failed after them
  };

  State GetState() const { return m_state; }
  Trouble GetTrouble() const { return m_trouble; }
  // The answer that ended the run, if the modem gave one.
  std::optional<HeardAnswer> ModemFailure() const { return m_schedule.Failure(); }
  // Whether the modem was listened to until the end.
  bool Listened() const { return m_schedule.Listening(); }

  bool OnCreate() override;
  void OnInit() override;
  void OnTimer(int id) override;
  void OnCancel() override;
  // Enter must never end the run as if the message had gone out.
  void OnOk() override {}

 private:
  // Runs the step that is due: the dial, the code or the hang-up.
  void RunStep();
  // The modem answered a failure: hang up and end.
  void ModemFailed();
  // The send cannot go on as it should (trouble): hang up and end.
  void EndInTrouble(Trouble trouble);

  void EnterState(State state);
  // Starts the one-shot timer of the schedule's next step at its deadline
  // (already past: as soon as the event loop allows). False, after the
  // message, when no timer can be had.
  bool StartNextWait();
  // Ends the run after a failure once the call may be up: the modem is put
  // back on hook, so that no line stays busy behind a cancelled send.
  void AbortAfterDial();
  void StopTimers();
  void End(int result);

  OverLimitMessageBox m_overLimit;
  SendSchedule m_schedule;
  State m_state = State::kStarting;
  Trouble m_trouble = Trouble::kNone;
  bool m_inStep = false;  // a step's command is being written (or its message shown)
  // The moment the send began; every step is due at a fixed time after it.
  window::Instant m_start{};
};

}  // namespace beepline
