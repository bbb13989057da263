#include "composer/composer_form.h"

#include "core/application.h"
#include "core/main_frame.h"
#include "resources/ids.h"
#include "resources/templates.h"

namespace beepline {

CBeeplineView::CBeeplineView(CBeeplineApp& app) : Window(res::kFormTemplate), app_(app) {}

bool CBeeplineView::HandlesCommand(int id) const { return id == res::kCmdExit; }

void CBeeplineView::OnCommand(int id) {
  if (id == res::kCmdExit) Exit();
}

void CBeeplineView::Exit() {
  if (CMainFrame* frame = app_.Frame()) frame->PostCommand(res::kCmdAppExit);
}

void CBeeplineView::OnDestroy() { CloseForm(); }

void CBeeplineView::CloseForm() {
  KillTimer(res::kTimerClock);
  app_.Line().Close();
}

}  // namespace beepline
