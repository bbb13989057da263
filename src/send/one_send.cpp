/*
 * Runs one send through the modal sequence dialog, whose result decides whether the log gets an
 * entry and which closing message the user sees. The caller supplies both closing texts.
 */
#include "send/one_send.h"

#include <optional>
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

std::string ModemAnsweredMessage(ResultCode code) {
  // A copy, because Message() returns a reference into its table and the replacement below must
  // not alter the stored text.
  std::string text = res::Message(res::kStrModemAnswered);
  // A byte search is enough: no CP932 trail byte equals '%', so it cannot match inside a
  // character.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) {
    text.replace(at, 2, ResultWord(code));
  }
  return text;
}

SendResult RunOneSend(Session& session, CommLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages) {
  CSendSequenceDlg sequence(session.settings, session.send, line, session.hangUpWait, owner);
  if (sequence.DoModal() != window::kIdOk) {
    // A modem failure gets its own box first; the cancelled text, unless empty, still follows.
    if (const std::optional<HeardAnswer> failure = sequence.ModemFailure()) {
      window::MessageBox(owner, ModemAnsweredMessage(*failure->answer.code),
                         window::MessageKind::kExclamation);
    }
    Tell(owner, messages.cancelled);
    return SendResult::kCancelled;
  }
  // Taken only after a completed send, so a cancelled one leaves no log entry.
  entry.codeString = session.send.CodeString;
  log.Append(entry);
  Tell(owner, messages.sent);
  return SendResult::kSent;
}

}  // namespace beepline
