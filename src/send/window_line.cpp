#include "send/window_line.h"

#include <utility>

#include "platform/window/backend.h"
#include "resources/send_resources.h"
#include "resources/strings.h"
#include "send/page/page_run.h"

namespace beepline {

WindowLine::WindowLine(CommLine& line, std::filesystem::path queueFolder)
    : m_line(line), m_queueFolder(std::move(queueFolder)) {
  // A sender's call is the window's turn to wait, never a fault.
  m_line.SetQuietWhileSenderHolds(true);
}

LineCheck WindowLine::Check() {
  const bool opened = m_line.Open() == 1;
  m_line.Close();
  if (opened) return LineCheck::kUsable;
  return m_line.HeldBySender() ? LineCheck::kSenderBusy : LineCheck::kUnusable;
}

bool WindowLine::Take(window::Window* owner) {
  // The mark first: from now on the runner claims no further job, and the
  // port is the window's as soon as the call on it ends.
  m_mark = queue::PortWantedMark(queue::PortMarkFolder(m_queueFolder), m_line.Device());
  CLineTurnDlg turn(m_line, owner);
  if (turn.DoModal() == window::kIdOk && m_line.IsOpen()) return true;
  LetGo();
  return false;
}

bool WindowLine::SenderOnLine() const {
  if (m_line.IsOpen()) return false;
  const std::optional<files::LockHolder> holder =
      files::FlockHolder(std::filesystem::path(m_line.Device()));
  return holder && CommLine::IsBeeplineSender(*holder);
}

void WindowLine::LetGo() {
  m_line.Close();
  m_mark.Drop();
}

CLineTurnDlg::CLineTurnDlg(CommLine& line, window::Window* owner)
    : window::Window(res::kLineTurnTemplate, owner), m_line(line) {}

CLineTurnDlg::Turn CLineTurnDlg::TryOpen() {
  if (m_line.Open() == 1) return Turn::kOpen;
  // A reset that could not be written leaves the port open, unusable.
  m_line.Close();
  return m_line.HeldBySender() ? Turn::kBusy : Turn::kUnusable;
}

bool CLineTurnDlg::OnCreate() {
  switch (TryOpen()) {
    case Turn::kOpen:
      StartReset();
      break;
    case Turn::kBusy:
      m_state = State::kWaitingForLine;
      break;
    case Turn::kUnusable:
      // The line has shown its message; the caller says the send is off.
      return false;
  }
  if (!SetTimer(res::kTimerLineTurn, res::kLineTurnPeriodMs)) {
    m_line.Close();
    window::MessageBox(Owner(), res::Message(res::kStrNoTimer), window::MessageKind::kExclamation);
    return false;
  }
  return true;
}

void CLineTurnDlg::OnInit() { ShowState(); }

void CLineTurnDlg::StartReset() {
  m_state = State::kResetting;
  // A modem that talks answers the reset at once; one that says nothing is
  // given the whole wait to finish its reset before the prefix command.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(page::kResetAnswerWait);
  SetTimerAt(res::kTimerResetOver, window::Now() + wait);
  SetTimer(res::kTimerResetListen, res::kListenPeriodMs);
}

void CLineTurnDlg::OnTimer(int id) {
  if (m_state == State::kEnded) return;
  if (id == res::kTimerLineTurn) {
    if (m_state != State::kWaitingForLine) return;
    switch (TryOpen()) {
      case Turn::kOpen:
        StartReset();
        ShowState();
        break;
      case Turn::kBusy:
        break;
      case Turn::kUnusable:
        // Another program has it now, or the device went: the line has
        // shown its message.
        End(window::kIdCancel);
        break;
    }
    return;
  }
  if (m_state != State::kResetting) return;
  if (id == res::kTimerResetListen) {
    m_line.ReadAnswers();
    if (m_line.Talks()) End(window::kIdOk);
  } else if (id == res::kTimerResetOver) {
    m_line.ReadAnswers();
    End(window::kIdOk);
  }
}

void CLineTurnDlg::OnCancel() {
  if (m_state == State::kEnded) return;
  m_line.Close();
  End(window::kIdCancel);
}

void CLineTurnDlg::ShowState() {
  switch (m_state) {
    case State::kWaitingForLine:
      SetText(res::kIdcLineTurnStatus, res::Message(res::kStrStatusLineBusy));
      break;
    case State::kResetting:
      SetText(res::kIdcLineTurnStatus, res::Message(res::kStrStatusInitialising));
      break;
    case State::kEnded:
      break;
  }
}

void CLineTurnDlg::End(int result) {
  KillTimer(res::kTimerLineTurn);
  KillTimer(res::kTimerResetOver);
  KillTimer(res::kTimerResetListen);
  m_state = State::kEnded;
  EndDialog(result);
}

}  // namespace beepline
