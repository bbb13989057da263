/*
 * Steps through four icons by timer: OnInit starts it, each tick shows one icon and sets m_counter
 * for the next, and OnOk stops it.
 */
#include "application/about_dlg.h"

#include "resources/about_resources.h"
#include "resources/strings.h"

namespace beepline {

CAboutDlg::CAboutDlg(window::Window* owner) : Window(res::kAboutTemplate, owner) {}

void CAboutDlg::OnInit() {
  // The first tick therefore shows kIdcAboutPager1; kIdcAboutPager0 follows on the fourth, after
  // about two seconds.
  m_counter = 2;
  if (!SetTimer(res::kTimerAbout, 500)) {
    MessageBox(res::Message(res::kStrNoTimer), window::MessageKind::kExclamation);
  }
}

void CAboutDlg::ShowOnly(int icon) {
  // Needs the four ids to be consecutive, in this order.
  for (int id = res::kIdcAboutPager0; id <= res::kIdcAboutPager3; ++id) Show(id, id == icon);
}

void CAboutDlg::OnTimer(int id) {
  if (id != res::kTimerAbout) return;
  // The counter names the frame to show now and moves on: 132, 133, 134, 131, ...
  switch (m_counter) {
    case 1:
      ShowOnly(res::kIdcAboutPager0);
      m_counter = 2;
      break;
    case 2:
      ShowOnly(res::kIdcAboutPager1);
      m_counter = 3;
      break;
    case 3:
      ShowOnly(res::kIdcAboutPager2);
      m_counter = 4;
      break;
    case 4:
      ShowOnly(res::kIdcAboutPager3);
      m_counter = 1;
      break;
    default:
      break;
  }
}

void CAboutDlg::OnOk() {
  // Stopped first, so that no tick is due while the dialog ends.
  KillTimer(res::kTimerAbout);
  EndDialog(window::kIdOk);
}

}  // namespace beepline
