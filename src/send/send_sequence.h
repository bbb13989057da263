// The small progress dialog during which one message is actually sent.
#pragma once

#include <cstdint>

#include "modem/comm_line.h"
#include "platform/window/window.h"
#include "session/app_settings.h"
#include "shared/send_context.h"

namespace beepline {

// CSendSequenceDlg runs the timed AT command sequence of one send on the
// already open line: the user's prefix command at once, the dial command
// after 3.5 s, the code command after the carrier's alert wait, and the
// hang-up after the hang-up wait. Each step is a one-shot window timer at a
// deadline counted from the moment the dialog was created, on the event
// loop's monotonic clock: a step that ran late never delays the next one.
// The modem's answers are never read. The status line names the running step,
// and Cancel (or Esc) hangs up and ends the run at any time.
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
  static constexpr int kDialDelayMs = 3500;

  CSendSequenceDlg(const AppSettings& settings, SendContext& send, CommLine& line,
                   const std::int16_t& hangUpWait, window::Window* owner = nullptr);

  State GetState() const { return state_; }

  bool OnCreate() override;
  void OnInit() override;
  void OnTimer(int id) override;
  void OnCancel() override;
  // Enter must never end the run as if the message had gone out.
  void OnOk() override {}

 private:
  void DialStep();
  void MessageStep();
  void DisconnectStep();

  void EnterState(State state);
  // Starts the one-shot timer of the next step seconds after the deadline of
  // the step that runs now (0: as soon as the event loop allows). False,
  // after the message, when no timer can be had.
  bool StartWait(int timerId, int seconds);
  // Ends the run after a failure once the call may be up: the modem is put
  // back on hook, so that no line stays busy behind a cancelled send.
  void AbortAfterDial();
  void End(int result);

  const AppSettings& settings_;
  SendContext& send_;
  CommLine& line_;
  const std::int16_t& hangUpWait_;
  State state_ = State::kStarting;
  // When the running (or next) step is due; the dial step's is 3.5 s after creation.
  window::Instant deadline_{};
};

}  // namespace beepline
