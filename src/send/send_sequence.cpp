#include "send/send_sequence.h"

#include "platform/window/backend.h"
#include "platform/window/message_box.h"
#include "resources/send_resources.h"
#include "resources/strings.h"

namespace beepline {

using window::MessageKind;

namespace {

// The timer of each step after the prefix command.
int TimerOf(SendStep step) {
  switch (step) {
    case SendStep::kDial:
      return res::kTimerDial;
    case SendStep::kCode:
      return res::kTimerMessage;
    case SendStep::kHangUp:
    case SendStep::kPrefix:
      break;
  }
  return res::kTimerDisconnect;
}

}  // namespace

CSendSequenceDlg::CSendSequenceDlg(const AppSettings& settings, SendContext& send, CommLine& line,
                                   const std::int16_t& hangUpWait, window::Window* owner)
    : window::Window(res::kSendSequenceTemplate, owner),
      m_schedule(settings, send, line, hangUpWait, m_overLimit) {}

bool CSendSequenceDlg::OnCreate() {
  m_state = State::kStarting;
  m_start = window::Now();
  // The line has shown its own message when the prefix command failed.
  if (m_schedule.RunNext() != StepOutcome::kNext) return false;
  if (!SetTimerAt(res::kTimerDial, m_start + m_schedule.NextAt())) {
    // The dialog is not on the screen yet: the message belongs to its owner.
    window::MessageBox(Owner(), res::Message(res::kStrNoTimer), MessageKind::kExclamation);
    return false;
  }
  // Without this timer the answers are still looked at before every step.
  if (m_schedule.Listening()) SetTimer(res::kTimerListen, res::kListenPeriodMs);
  return true;
}

void CSendSequenceDlg::OnInit() { EnterState(State::kInitialising); }

void CSendSequenceDlg::OnTimer(int id) {
  if (id == res::kTimerListen) {
    // A step that shows a message runs a nested loop in which this timer
    // goes on; the step itself ends the run or looks at the answers next.
    if (m_state == State::kEnded || m_inStep) return;
    if (m_schedule.Listen()) {
      ModemFailed();
    } else if (m_schedule.HeldStepDue()) {
      // The result the hang-up waited for has come: it goes now.
      KillTimer(res::kTimerDisconnect);
      RunStep();
    }
    return;
  }
  // Every step timer of this dialog fires once: stopped first, before
  // anything else can run, so that no step ever runs twice.
  KillTimer(id);
  const std::optional<SendStep> next = m_schedule.Next();
  if (m_state == State::kEnded || !next || TimerOf(*next) != id) return;
  // An answer that came since the last look ends the send before the step.
  if (m_schedule.Listen()) {
    ModemFailed();
    return;
  }
  RunStep();
}

void CSendSequenceDlg::RunStep() {
  const State before = m_state;
  switch (*m_schedule.Next()) {
    case SendStep::kDial:
      EnterState(State::kDialling);
      break;
    case SendStep::kCode:
      EnterState(State::kSendingMessage);
      break;
    case SendStep::kHangUp:
    case SendStep::kPrefix:
      EnterState(State::kDisconnecting);
      break;
  }
  m_inStep = true;
  const StepOutcome outcome = m_schedule.RunNext();
  m_inStep = false;
  switch (outcome) {
    case StepOutcome::kNext:
      // A modem that its prefix silenced is read no more.
      if (!m_schedule.Listening()) KillTimer(res::kTimerListen);
      // Non-split sending shows "ダイヤル中" until the disconnect step.
      if (!StartNextWait()) AbortAfterDial();
      return;
    case StepOutcome::kHeld:
      // The hang-up waits for the codes' result: the status stays.
      EnterState(before);
      if (!StartNextWait()) AbortAfterDial();
      return;
    case StepOutcome::kPossiblySent:
      // The hang-up has gone out, or the line could not take it.
      StopTimers();
      m_trouble = Trouble::kPossiblySent;
      End(window::kIdCancel);
      return;
    case StepOutcome::kDialUnfinished:
      EndInTrouble(Trouble::kDialUnfinished);
      return;
    case StepOutcome::kDialUnanswered:
      EndInTrouble(Trouble::kDialUnanswered);
      return;
    case StepOutcome::kModemSilent:
      // Not for this dialog: it sends to a silent modem on the timers.
      AbortAfterDial();
      return;
    case StepOutcome::kFinished:
      End(window::kIdOk);
      return;
    case StepOutcome::kNotStarted:
    case StepOutcome::kNotDialled:
      // The encoder or the line has shown its reason first. Nothing was
      // dialled, so there is nothing to hang up.
      StopTimers();
      MessageBox(res::Message(res::kStrUnsendableMessage), MessageKind::kExclamation);
      End(window::kIdCancel);
      return;
    case StepOutcome::kFailedAfterDial:
      // The line has shown its error.
      AbortAfterDial();
      return;
    case StepOutcome::kModemFailed:
      ModemFailed();
      return;
  }
}

void CSendSequenceDlg::ModemFailed() {
  // The call goes down at once; the caller says what the modem answered
  // once this dialog is gone. After codes it never confirmed, the page may
  // have gone out all the same.
  EndInTrouble(m_schedule.PossiblySent() ? Trouble::kPossiblySent : Trouble::kModemFailed);
}

void CSendSequenceDlg::EndInTrouble(Trouble trouble) {
  StopTimers();
  m_trouble = trouble;
  m_schedule.Abort();
  End(window::kIdCancel);
}

void CSendSequenceDlg::OnCancel() {
  if (m_state == State::kEnded) return;
  // Hang up whatever the step: before the dial the command does no harm,
  // after it the call must not stay up.
  StopTimers();
  m_schedule.Abort();
  End(window::kIdCancel);
}

void CSendSequenceDlg::EnterState(State state) {
  m_state = state;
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

bool CSendSequenceDlg::StartNextWait() {
  if (SetTimerAt(TimerOf(*m_schedule.Next()), m_start + m_schedule.NextAt())) return true;
  StopTimers();
  MessageBox(res::Message(res::kStrNoTimer), MessageKind::kExclamation);
  return false;
}

void CSendSequenceDlg::AbortAfterDial() {
  // A line that failed a moment ago most likely fails this too, silently.
  StopTimers();
  m_schedule.Abort();
  End(window::kIdCancel);
}

void CSendSequenceDlg::StopTimers() {
  KillTimer(res::kTimerDisconnect);
  KillTimer(res::kTimerDial);
  KillTimer(res::kTimerMessage);
  KillTimer(res::kTimerListen);
}

void CSendSequenceDlg::End(int result) {
  StopTimers();
  m_state = State::kEnded;
  EndDialog(result);
}

}  // namespace beepline
