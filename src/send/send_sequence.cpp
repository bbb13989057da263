#include "send/send_sequence.h"

#include <algorithm>
#include <chrono>

#include "encoding/dialogs/over_limit_box.h"
#include "encoding/encoder.h"
#include "platform/window/backend.h"
#include "platform/window/message_box.h"
#include "resources/send_resources.h"
#include "resources/strings.h"

namespace beepline {

using window::MessageKind;

CSendSequenceDlg::CSendSequenceDlg(const AppSettings& settings, SendContext& send, CommLine& line,
                                   const std::int16_t& hangUpWait, window::Window* owner)
    : window::Window(res::kSendSequenceTemplate, owner),
      settings_(settings),
      send_(send),
      line_(line),
      hangUpWait_(hangUpWait) {}

bool CSendSequenceDlg::OnCreate() {
  state_ = State::kStarting;
  // The line has shown its own message when the prefix command failed.
  if (line_.SendPrefixCommand() < 0) return false;
  deadline_ = window::Now() + std::chrono::milliseconds(kDialDelayMs);
  if (!SetTimerAt(res::kTimerDial, deadline_)) {
    // The dialog is not on the screen yet: the message belongs to its owner.
    window::MessageBox(Owner(), res::Message(res::kStrNoTimer), MessageKind::kExclamation);
    return false;
  }
  return true;
}

void CSendSequenceDlg::OnInit() { EnterState(State::kInitialising); }

void CSendSequenceDlg::OnTimer(int id) {
  // Every timer of this dialog fires once: stopped first, before anything
  // else can run, so that no step ever runs twice.
  KillTimer(id);
  if (id == res::kTimerDial && state_ == State::kInitialising) {
    DialStep();
  } else if (id == res::kTimerMessage && state_ == State::kDialling) {
    MessageStep();
  } else if (id == res::kTimerDisconnect &&
             (state_ == State::kDialling || state_ == State::kSendingMessage)) {
    DisconnectStep();
  }
}

void CSendSequenceDlg::DialStep() {
  EnterState(State::kDialling);
  OverLimitMessageBox overLimit;
  PagerEncoder encoder(settings_, send_, overLimit);
  if (encoder.BuildAndDial(send_.PagerNumber, send_.MessageText, send_.Carrier, send_.Numeric,
                           line_) < 0) {
    // The encoder or the line has shown its reason first. Nothing was
    // dialled, so there is nothing to hang up.
    MessageBox(res::Message(res::kStrUnsendableMessage), MessageKind::kExclamation);
    End(window::kIdCancel);
    return;
  }

  const int alert = IsTeleMessage(send_.Carrier) ? settings_.AlertTime2 : settings_.AlertTime;
  if (settings_.ModemSw != 1) {
    if (!StartWait(res::kTimerMessage, alert)) AbortAfterDial();
    return;
  }
  // Non-split sending: the codes went out with the dial command. The modem
  // plays them after its pause commas; allow a second per code digit for
  // that, then the alert and disconnect waits.
  const int off = IsTeleMessage(send_.Carrier) ? settings_.OffTime2 : settings_.OffTime;
  const int length = static_cast<int>(std::min<std::size_t>(send_.CodeString.size(), 0x7FFF));
  if (!StartWait(res::kTimerDisconnect, length + alert + off)) AbortAfterDial();
}

void CSendSequenceDlg::MessageStep() {
  EnterState(State::kSendingMessage);
  // SendCode sets the hang-up wait, and on failure has shown the line error.
  if (line_.SendCode(send_.CodeString, send_.Carrier) < 0) {
    AbortAfterDial();
    return;
  }
  if (!StartWait(res::kTimerDisconnect, hangUpWait_)) AbortAfterDial();
}

void CSendSequenceDlg::DisconnectStep() {
  EnterState(State::kDisconnecting);
  line_.HangUp();
  End(window::kIdOk);
}

void CSendSequenceDlg::OnCancel() {
  if (state_ == State::kEnded) return;
  // Hang up whatever the step: before the dial the command does no harm,
  // after it the call must not stay up.
  KillTimer(res::kTimerDisconnect);
  KillTimer(res::kTimerDial);
  KillTimer(res::kTimerMessage);
  line_.HangUp();
  End(window::kIdCancel);
}

void CSendSequenceDlg::EnterState(State state) {
  state_ = state;
  switch (state) {
    case State::kInitialising:
      SetText(res::kIdcSendStatus, res::Message(res::kStrStatusInitialising));
      break;
    case State::kDialling:
      SetText(res::kIdcSendStatus, res::Message(res::kStrStatusDialling));
      break;
    case State::kSendingMessage:
      SetText(res::kIdcSendStatus, res::Message(res::kStrStatusSendingMessage));
      break;
    case State::kDisconnecting:
      SetText(res::kIdcSendStatus, res::Message(res::kStrStatusDisconnecting));
      break;
    case State::kStarting:
    case State::kEnded:
      break;
  }
}

bool CSendSequenceDlg::StartWait(int timerId, int seconds) {
  // A negative wait from a hand-edited profile file counts as none.
  deadline_ += std::chrono::seconds(std::max(seconds, 0));
  if (SetTimerAt(timerId, deadline_)) return true;
  MessageBox(res::Message(res::kStrNoTimer), MessageKind::kExclamation);
  return false;
}

void CSendSequenceDlg::AbortAfterDial() {
  // A line that failed a moment ago most likely fails this too, silently.
  line_.HangUp();
  End(window::kIdCancel);
}

void CSendSequenceDlg::End(int result) {
  state_ = State::kEnded;
  EndDialog(result);
}

}  // namespace beepline
