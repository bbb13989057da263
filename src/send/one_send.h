// The road of one send: the sequence, the log line and the final message.
#pragma once

#include <string>
#include <string_view>

#include "modem/comm_line.h"
#include "modem/modem_answers.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "send/send_sequence.h"
#include "send/window_line.h"
#include "session/send_log.h"
#include "session/session.h"

namespace beepline {

// The message that ends a send: its text in UTF-8 (res::Message turns it
// into CP932 when it is shown) and its box.
struct FinalMessage {
  std::string_view text;  // UTF-8; empty: no box, the caller tells the user
  window::MessageKind kind;
};

// What the user is told after the sequence: one message for a send that went
// out, one for a send that did not.
struct FinalMessages {
  FinalMessage sent;
  FinalMessage cancelled;
};

// The send command's: "送信を終了しました。" and "送信をキャンセルしました。".
FinalMessages SendCommandMessages();

// "モデムが BUSY を返しました。\n送信を中止します。" with the word of code, in
// CP932: what the user is told when the modem answered a failure.
std::string ModemAnsweredMessage(ResultCode code);

// What the user is told, in CP932, when a send ended in trouble (empty for
// none): the modem's failure, a dial without result by the codes' moment,
// or codes that may have gone out unconfirmed.
std::string TroubleMessage(const CSendSequenceDlg& sequence);

enum class SendResult {
  kSent,       // the sequence ended with OK; its line is in the log (or pending)
  kCancelled,  // cancelled by the user, a failed step, or never started
};

// Carries out one send that the caller has prepared in session.send
// (number, text, carrier, numeric flag, group or mode): runs the send
// sequence dialog on line, owned by owner; on OK writes entry to the log
// at once (SendLog::AppendAndWrite: no box, a line that cannot be written
// waits for the next write), its code string taken from the send, and shows
// messages.sent; otherwise
// shows the trouble that ended the send, if any (TroubleMessage, exclamation
// icon), then messages.cancelled. The composer's send command and the
// reserved send both take this road, each with its own final messages.
SendResult RunOneSend(Session& session, CommLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages);

// The same road on the window's share of the modem: the port is taken for
// the send (WindowLine::Take: its wait, its mark) and let go as soon as the
// sequence has ended, before the final message. A port that cannot be had
// shows messages.cancelled after the line's own message.
SendResult RunOneSend(Session& session, WindowLine& line, SendLog& log, LogEntry entry,
                      window::Window* owner, const FinalMessages& messages);

}  // namespace beepline
