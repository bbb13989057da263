#include "application/main_frame.h"

#include "resources/main_frame_resources.h"

namespace beepline {
namespace {
constexpr const char* kBarSet = "BarSet";
constexpr const char* kToolBar = "ToolBar";
constexpr const char* kStatusBar = "StatusBar";
}  // namespace

CMainFrame::CMainFrame(SettingsFile& profile)
    : FrameWindow(res::kMainFrameTemplate), m_profile(profile) {}

bool CMainFrame::OnCreate() {
  // The layer creates the toolbar (eleven slots, docked at the top) and the
  // status bar (three panes: 0 stretching from 100 pixels, 1 CAP, 2 text of
  // 70 pixels) with the frame from its template; neither can fail there.
  if (m_barRestore) {
    m_barRestore = false;
    const profile::IniDocument& ini = m_profile.StartupDocument();
    ShowToolBar(ini.ReadInt(kBarSet, kToolBar, 1) != 0);
    ShowStatusBar(ini.ReadInt(kBarSet, kStatusBar, 1) != 0);
  }
  return true;
}

void CMainFrame::OnDestroy() {
  // Set in the file by the shut-down's one write, before the settings, also
  // when the settings were never loaded. A failed write is not reported.
  m_profile.SetAtShutdown(kBarSet, kToolBar, IsToolBarVisible() ? 1 : 0);
  m_profile.SetAtShutdown(kBarSet, kStatusBar, IsStatusBarVisible() ? 1 : 0);
}

}  // namespace beepline
