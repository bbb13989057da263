/*
 * Runs the life of the main window from creation to shut-down, holds the state of its bars and
 * panes, and routes commands. Setters store the new state first and then call Changed, which tells
 * the backend only while the frame is created and not closed. A single pointer names the main
 * frame; HostFrame, posted commands and the forced shut-down depend on it, so it is set and
 * cleared in one place.
 */
#include "platform/window/frame_window.h"

#include <algorithm>
#include <functional>

#include "platform/window/backend.h"
#include "platform/window/edit_commands.h"
#include "platform/window/forced_shutdown.h"
#include "shared/sjis.h"

namespace beepline::window {
namespace {
FrameWindow* gMainFrame = nullptr;
constexpr std::string_view kCapIndicator = "CAP";

// The main frame is also what a forced shut-down closes once no modal run
// is left.
void SetMainFrame(FrameWindow* frame) {
  gMainFrame = frame;
  // The callback holds a bare frame pointer, so it must be replaced before the frame dies; the
  // destructor does that.
  SetMainWindowClose(frame ? std::function<void()>([frame] { frame->Close(); }) : nullptr);
}

}  // namespace

FrameWindow* MainFrame() { return gMainFrame; }

FrameWindow* HostFrame(const Window& window) {
  return gMainFrame && gMainFrame->Client() == &window ? gMainFrame : nullptr;
}

// The template is kept by reference and must outlive the frame; caption and idle prompt are
// converted to CP932 once, here.
FrameWindow::FrameWindow(const FrameTemplate& tmpl)
    : m_template(tmpl),
      m_caption(sjis::FromUtf8(tmpl.caption)),
      m_idle(sjis::FromUtf8(tmpl.idlePrompt)) {
  m_panes[0] = m_idle;
}

FrameWindow::~FrameWindow() {
  // After Close, or after a failed Create, the backend has already dropped the frame, so it is
  // told here only if neither happened.
  if (m_created && !m_closed) CurrentBackend().FrameDestroyed(*this);
  if (gMainFrame == this) SetMainFrame(nullptr);
}

bool FrameWindow::Create() {
  // Set before OnCreate, so that changes made there, such as CreateClient, already reach the
  // backend.
  m_created = true;
  SetMainFrame(this);
  CurrentBackend().FrameCreated(*this);
  if (!OnCreate()) {
    CurrentBackend().FrameDestroyed(*this);
    m_created = false;
    SetMainFrame(nullptr);
    return false;
  }
  Changed();
  return true;
}

bool FrameWindow::CreateClient(Window& form) {
  // Set before the form is created, so that HostFrame finds this frame while the form is still
  // being built.
  m_client = &form;
  if (!form.Create()) {
    m_client = nullptr;
    return false;
  }
  Changed();
  return true;
}

void FrameWindow::Close() {
  if (!m_created || m_closed) return;
  // Set before the tear-down, so that a nested Close returns at once and changes made by the form
  // or OnDestroy no longer reach the backend.
  m_closed = true;
  if (m_client) m_client->Destroy();
  OnDestroy();
  CurrentBackend().FrameDestroyed(*this);
  backendView = nullptr;
  CurrentBackend().QuitMainLoop();
}

void FrameWindow::Changed() {
  if (m_created && !m_closed) CurrentBackend().FrameChanged(*this);
}

void FrameWindow::Minimize() {
  if (m_created && !m_closed) CurrentBackend().SetFrameMinimized(*this, true);
}

void FrameWindow::Restore() {
  if (m_created && !m_closed) CurrentBackend().SetFrameMinimized(*this, false);
}

void FrameWindow::ShowToolBar(bool show) {
  m_toolBarVisible = show;
  Changed();
}

void FrameWindow::ShowStatusBar(bool show) {
  m_statusBarVisible = show;
  Changed();
}

std::string FrameWindow::PaneText(int pane) const {
  return pane >= 0 && pane < kStatusPaneCount ? m_panes[pane] : std::string();
}

void FrameWindow::SetPaneText(int pane, std::string_view text) {
  if (pane < 0 || pane >= kStatusPaneCount) return;
  m_panes[pane] = text;
  Changed();
}

void FrameWindow::ShowPrompt(int command) {
  const auto& prompts = m_template.prompts;
  const auto it = std::find_if(prompts.begin(), prompts.end(),
                               [command](const CommandPrompt& p) { return p.command == command; });
  // A command without a prompt blanks the pane; it does not bring back the idle prompt.
  SetPaneText(0, it == prompts.end() ? std::string() : sjis::FromUtf8(it->prompt));
}

void FrameWindow::ShowIdlePrompt() { SetPaneText(0, m_idle); }

void FrameWindow::SetCapsLock(bool on) { SetPaneText(1, on ? kCapIndicator : ""); }

bool FrameWindow::HandlesCommand(int id) const {
  return id == kIdAppExit || id == kIdViewToolBar || id == kIdViewStatusBar;
}

void FrameWindow::OnCommand(int id) {
  switch (id) {
    case kIdAppExit:
      Close();
      break;
    case kIdViewToolBar:
      ShowToolBar(!m_toolBarVisible);
      break;
    case kIdViewStatusBar:
      ShowStatusBar(!m_statusBarVisible);
      break;
    default:
      break;
  }
}

bool FrameWindow::IsCommandEnabled(int command) const {
  if (m_client && m_client->IsCreated() && m_client->HandlesCommand(command)) return true;
  // The edit menu acts on the form's focused edit, when it can.
  if (const auto edit = EditCommandOf(command); edit && m_client) {
    // With a client form the answer is final: copy (57634) with nothing to act on is disabled, and
    // neither frame nor application is asked.
    return CanDoEditCommand(*m_client, m_client->Focus(), *edit);
  }
  return HandlesCommand(command) || (m_app && m_app->HandlesCommand(command));
}

bool FrameWindow::IsCommandChecked(int command) const {
  if (command == kIdViewToolBar) return m_toolBarVisible;
  if (command == kIdViewStatusBar) return m_statusBarVisible;
  return false;
}

// Tests the targets in the same order as IsCommandEnabled; change both together, or the menu will
// disagree with what runs.
void FrameWindow::ExecuteCommand(int command) {
  if (m_closed) return;
  const auto edit = EditCommandOf(command);
  if (m_client && m_client->IsCreated() && m_client->HandlesCommand(command)) {
    m_client->OnCommand(command);
  } else if (edit && m_client) {
    DoEditCommand(*m_client, m_client->Focus(), *edit);
  } else if (HandlesCommand(command)) {
    OnCommand(command);
  } else if (m_app && m_app->HandlesCommand(command)) {
    m_app->OnCommand(command);
  }
}

void FrameWindow::PostCommand(int command) {
  CurrentBackend().Post([this, command] {
    // The frame may be destroyed before the task runs. The destructor clears gMainFrame, so
    // comparing the pointer first keeps the task from using a dead frame.
    if (gMainFrame == this) ExecuteCommand(command);
  });
}

}  // namespace beepline::window
