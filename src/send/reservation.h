// Reserved sending: the flow that runs the time dialog, the caution and the
// waiting window before the one road of a send.
#pragma once

#include "platform/window/frame_window.h"
#include "platform/window/window.h"
#include "send/window_line.h"
#include "session/send_log.h"
#include "session/session.h"

namespace beepline {

// What the flow works with: the run's data, the line and the log of the
// one road of a send, the main frame that it minimises, restores or ends,
// and the form that owns its dialogs.
struct ReservationServices {
  Session& session;
  WindowLine& line;
  SendLog& log;
  window::FrameWindow& frame;
  window::Window* owner;
};

// How a reservation ended.
enum class ReservationOutcome {
  kNotReserved,    // the time dialog was cancelled: nothing changed
  kWaitCancelled,  // the wait was cancelled (or no timer): nothing sent, still minimised
  kSent,           // sent and logged; the window restored, or the exit posted
  kSendFailed,     // the send was cancelled or failed; the window restored
};

// The reserve command once the current send has been filled like the send
// command's (entry is its log line): the time dialog, the caution (unless
// DispMessage is 1), the wait with the main window minimised, then the one
// road of a send. A send that went out ends the program through its normal
// shut-down when AppEnd is 1 (settings and log saved), else the window comes
// back and "送信処理を終了しました。" follows; a send that did not go out shows
// "送信をキャンセルしました。" and brings the window back.
ReservationOutcome ReserveAndSend(const ReservationServices& services, LogEntry entry);

}  // namespace beepline
