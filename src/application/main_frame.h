// The main frame window: menu, toolbar, status bar around the composer form.
#pragma once

#include "platform/window/frame_window.h"
#include "session/settings_file.h"

namespace beepline {

// CMainFrame adds to the layer's frame what is Beepline's own: the visibility
// of its two bars is restored from the BarSet keys when the frame is first
// created (from the start-up document) and queued for the shut-down write
// of the profile file when it is destroyed. It holds no other state;
// commands are carried out by the form and the application.
class CMainFrame : public window::FrameWindow {
 public:
  explicit CMainFrame(SettingsFile& profile);

 protected:
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  SettingsFile& m_profile;
  bool m_barRestore = true;  // set at construction, cleared at the first creation
};

}  // namespace beepline
