#include "platform/window/frame_window.h"

#include <algorithm>

#include "platform/window/backend.h"
#include "platform/window/edit_commands.h"
#include "shared/sjis.h"

namespace beepline::window {
namespace {
FrameWindow* gMainFrame = nullptr;
constexpr std::string_view kCapIndicator = "CAP";
}  // namespace

FrameWindow* MainFrame() { return gMainFrame; }

FrameWindow* HostFrame(const Window& window) {
  return gMainFrame && gMainFrame->Client() == &window ? gMainFrame : nullptr;
}

FrameWindow::FrameWindow(const FrameTemplate& tmpl)
    : template_(tmpl),
      caption_(sjis::FromUtf8(tmpl.caption)),
      idle_(sjis::FromUtf8(tmpl.idlePrompt)) {
  panes_[0] = idle_;
}

FrameWindow::~FrameWindow() {
  if (created_ && !closed_) CurrentBackend().FrameDestroyed(*this);
  if (gMainFrame == this) gMainFrame = nullptr;
}

bool FrameWindow::Create() {
  created_ = true;
  gMainFrame = this;
  CurrentBackend().FrameCreated(*this);
  if (!OnCreate()) {
    CurrentBackend().FrameDestroyed(*this);
    created_ = false;
    gMainFrame = nullptr;
    return false;
  }
  Changed();
  return true;
}

bool FrameWindow::CreateClient(Window& form) {
  client_ = &form;
  if (!form.Create()) {
    client_ = nullptr;
    return false;
  }
  Changed();
  return true;
}

void FrameWindow::Close() {
  if (!created_ || closed_) return;
  closed_ = true;
  if (client_) client_->Destroy();
  OnDestroy();
  CurrentBackend().FrameDestroyed(*this);
  backendView = nullptr;
  CurrentBackend().QuitMainLoop();
}

void FrameWindow::Changed() {
  if (created_ && !closed_) CurrentBackend().FrameChanged(*this);
}

void FrameWindow::Minimize() {
  if (created_ && !closed_) CurrentBackend().SetFrameMinimized(*this, true);
}

void FrameWindow::Restore() {
  if (created_ && !closed_) CurrentBackend().SetFrameMinimized(*this, false);
}

void FrameWindow::ShowToolBar(bool show) {
  toolBarVisible_ = show;
  Changed();
}

void FrameWindow::ShowStatusBar(bool show) {
  statusBarVisible_ = show;
  Changed();
}

std::string FrameWindow::PaneText(int pane) const {
  return pane >= 0 && pane < 3 ? panes_[pane] : std::string();
}

void FrameWindow::SetPaneText(int pane, std::string_view text) {
  if (pane < 0 || pane >= 3) return;
  panes_[pane] = text;
  Changed();
}

void FrameWindow::ShowPrompt(int command) {
  const auto& prompts = template_.prompts;
  const auto it = std::find_if(prompts.begin(), prompts.end(),
                               [command](const CommandPrompt& p) { return p.command == command; });
  SetPaneText(0, it == prompts.end() ? std::string() : sjis::FromUtf8(it->prompt));
}

void FrameWindow::ShowIdlePrompt() { SetPaneText(0, idle_); }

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
      ShowToolBar(!toolBarVisible_);
      break;
    case kIdViewStatusBar:
      ShowStatusBar(!statusBarVisible_);
      break;
    default:
      break;
  }
}

bool FrameWindow::IsCommandEnabled(int command) const {
  if (client_ && client_->IsCreated() && client_->HandlesCommand(command)) return true;
  // The edit menu acts on the form's focused edit, when it can.
  if (const auto edit = EditCommandOf(command); edit && client_) {
    return CanDoEditCommand(*client_, client_->Focus(), *edit);
  }
  return HandlesCommand(command) || (app_ && app_->HandlesCommand(command));
}

bool FrameWindow::IsCommandChecked(int command) const {
  if (command == kIdViewToolBar) return toolBarVisible_;
  if (command == kIdViewStatusBar) return statusBarVisible_;
  return false;
}

void FrameWindow::ExecuteCommand(int command) {
  if (closed_) return;
  const auto edit = EditCommandOf(command);
  if (client_ && client_->IsCreated() && client_->HandlesCommand(command)) {
    client_->OnCommand(command);
  } else if (edit && client_) {
    DoEditCommand(*client_, client_->Focus(), *edit);
  } else if (HandlesCommand(command)) {
    OnCommand(command);
  } else if (app_ && app_->HandlesCommand(command)) {
    app_->OnCommand(command);
  }
}

void FrameWindow::PostCommand(int command) {
  CurrentBackend().Post([this, command] {
    if (gMainFrame == this) ExecuteCommand(command);
  });
}

}  // namespace beepline::window
