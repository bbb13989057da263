/*
 * Runs one send as a modal dialog, then tells the user how it ended. Only a run that ends with OK
 * reaches the log, and its entry is appended before the message is shown.
 */
#include "modem/one_send.h"

#include <utility>

#include "modem/send_sequence.h"
#include "resources/send_resources.h"
#include "resources/strings.h"

namespace beepline {

FinalMessages SendCommandMessages() {
  return {{res::kStrSendDone, window::MessageKind::kInformation},
          {res::kStrSendCancelled, window::MessageKind::kStop}};
}

SendResult RunOneSend(Session& session, CommLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages) {
  CSendSequenceDlg sequence(session.settings, session.send, line, session.hangUpWait, owner);
  if (sequence.DoModal() != window::kIdOk) {
    window::MessageBox(owner, res::Message(messages.cancelled.text), messages.cancelled.kind);
    return SendResult::kCancelled;
  }
  // Taken from the session after the run, replacing whatever code string the caller's entry had;
  // entry is a copy, so the caller's stays unchanged.
  entry.codeString = session.send.CodeString;
  log.Append(entry);
  window::MessageBox(owner, res::Message(messages.sent.text), messages.sent.kind);
  return SendResult::kSent;
}

}  // namespace beepline
