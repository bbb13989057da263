#include "application/main_frame.h"

#include "resources/main_frame_resources.h"

namespace beepline {
namespace {
constexpr const char* kBarSet = "BarSet";
constexpr const char* kToolBar = "ToolBar";
constexpr const char* kStatusBar = "StatusBar";
}  // namespace

CMainFrame::CMainFrame(SettingsFile& profile)
    : FrameWindow(res::kMainFrameTemplate), profile_(profile) {}

bool CMainFrame::OnCreate() {
  // The layer creates the toolbar (eleven slots, docked at the top) and the
  // status bar (three panes: 0 stretching from 100 pixels, 1 CAP, 2 text of
  // 70 pixels) with the frame from its template; neither can fail there.
  if (barRestore_) {
    barRestore_ = false;
    const profile::IniDocument& ini = profile_.StartupDocument();
    ShowToolBar(ini.ReadInt(kBarSet, kToolBar, 1) != 0);
    ShowStatusBar(ini.ReadInt(kBarSet, kStatusBar, 1) != 0);
  }
  return true;
}

void CMainFrame::OnDestroy() {
  // Set in the file by the shut-down's one write, before the settings, also
  // when the settings were never loaded. A failed write is not reported.
  profile_.SetAtShutdown(kBarSet, kToolBar, IsToolBarVisible() ? 1 : 0);
  profile_.SetAtShutdown(kBarSet, kStatusBar, IsStatusBarVisible() ? 1 : 0);
}

}  // namespace beepline
