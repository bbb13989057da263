// The about box: the program's name and version beside a ringing pager.
#pragma once

#include "platform/window/window.h"

namespace beepline {

// CAboutDlg shows template 100 and animates its four stacked pager icons,
// one step every 500 ms, until the user closes it. It reads and changes no
// settings.
class CAboutDlg : public window::Window {
 public:
  explicit CAboutDlg(window::Window* owner = nullptr);

  void OnInit() override;
  void OnTimer(int id) override;
  void OnOk() override;

 private:
  void ShowOnly(int icon);

  int m_counter = 2;  // which of the four icons the next tick shows: 1 to 4
};

}  // namespace beepline
