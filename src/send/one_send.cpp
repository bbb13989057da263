/*
 * Runs the modal sequence dialog for a send prepared in session.send, then turns its result into a
 * log line and message boxes. Both RunOneSend overloads end in RunOnLine; the WindowLine one must
 * first take the port and gives up early when it cannot. Trouble texts are built in CP932 from the
 * state the dialog leaves behind, so they are asked for after DoModal and while the dialog object
 * still exists.
 */
#include "send/one_send.h"

#include <optional>
#include <utility>

#include "resources/send_resources.h"
#include "resources/strings.h"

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

namespace {

// A message with the word of code for its %1, in CP932.
std::string WithWord(std::string_view utf8, ResultCode code) {
  // A copy on purpose: res::Message returns a reference to its kept table entry, and replacing %1
  // there would fix the first word for the rest of the run.
  std::string text = res::Message(utf8);
  // Searching CP932 bytes works because "%" (0x25) lies below the range of second bytes, which
  // starts at 0x40. Only the first %1 is replaced, and a text without one comes back unchanged.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) {
    text.replace(at, 2, ResultWord(code));
  }
  return text;
}

}  // namespace

std::string ModemAnsweredMessage(ResultCode code) { return WithWord(res::kStrModemAnswered, code); }

std::string TroubleMessage(const CSendSequenceDlg& sequence) {
  using Trouble = CSendSequenceDlg::Trouble;
  const std::optional<HeardAnswer> failure = sequence.ModemFailure();
  switch (sequence.GetTrouble()) {
    case Trouble::kNone:
      break;
    case Trouble::kModemFailed:
      if (failure) return ModemAnsweredMessage(*failure->answer.code);
      break;
    case Trouble::kDialUnfinished:
      return res::Message(res::kStrDialUnfinished);
    case Trouble::kDialUnanswered:
      return res::Message(res::kStrDialUnanswered);
    case Trouble::kPossiblySent:
      if (failure) return WithWord(res::kStrPossiblySentAnswered, *failure->answer.code);
      return res::Message(sequence.Listened() ? res::kStrPossiblySentNoAnswer
                                              : res::kStrPossiblySentLineFailed);
  }
  // Reached for kNone and for kModemFailed without a heard failure. The empty text makes RunOnLine
  // skip the trouble box.
  return {};
}

namespace {

// shared is null when the caller keeps the port itself; otherwise it is the WindowLine to let go
// after the dialog.
SendResult RunOnLine(Session& session, CommLine& line, WindowLine* shared, SendLog& log,
                     LogEntry entry, window::Window* owner, const FinalMessages& messages) {
  CSendSequenceDlg sequence(session.settings, session.send, line, session.hangUpWait, owner);
  const int result = sequence.DoModal();
  // The port goes back at once: the queue's pages need not wait for the
  // user to read the message.
  if (shared) shared->LetGo();
  if (result != window::kIdOk) {
    if (const std::string trouble = TroubleMessage(sequence); !trouble.empty()) {
      // The trouble is CP932 already, so it bypasses Tell, which would convert it from UTF-8
      // again.
      window::MessageBox(owner, trouble, window::MessageKind::kExclamation);
    }
    Tell(owner, messages.cancelled);
    return SendResult::kCancelled;
  }
  entry.codeString = session.send.CodeString;
  log.AppendAndWrite(entry);
  Tell(owner, messages.sent);
  return SendResult::kSent;
}

}  // namespace

SendResult RunOneSend(Session& session, CommLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages) {
  return RunOnLine(session, line, nullptr, log, std::move(entry), owner, messages);
}

SendResult RunOneSend(Session& session, WindowLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages) {
  if (!line.Take(owner)) {
    Tell(owner, messages.cancelled);
    return SendResult::kCancelled;
  }
  return RunOnLine(session, line.Line(), &line, log, std::move(entry), owner, messages);
}

}  // namespace beepline
