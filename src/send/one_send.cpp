#include "send/one_send.h"

#include <utility>

#include "resources/send_resources.h"
#include "resources/strings.h"
#include "send/send_sequence.h"

namespace beepline {

namespace {

// An empty text shows nothing: the caller tells the user itself.
void Tell(window::Window* owner, const FinalMessage& message) {
  if (!message.text.empty()) window::MessageBox(owner, res::Message(message.text), message.kind);
}

}  // namespace

FinalMessages SendCommandMessages() {
  return {{res::kStrSendDone, window::MessageKind::kInformation},
          {res::kStrSendCancelled, window::MessageKind::kStop}};
}

SendResult RunOneSend(Session& session, CommLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages) {
  CSendSequenceDlg sequence(session.settings, session.send, line, session.hangUpWait, owner);
  if (sequence.DoModal() != window::kIdOk) {
    Tell(owner, messages.cancelled);
    return SendResult::kCancelled;
  }
  entry.codeString = session.send.CodeString;
  log.Append(entry);
  Tell(owner, messages.sent);
  return SendResult::kSent;
}

}  // namespace beepline
