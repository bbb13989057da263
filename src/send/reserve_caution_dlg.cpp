/*
 * Records the tick box as 1 or 0 before the dialog closes, so that leaving by Cancel counts as no
 * tick.
 */
#include "send/reserve_caution_dlg.h"

#include "resources/reservation_resources.h"

namespace beepline {

CReserveCautionDlg::CReserveCautionDlg(window::Window* owner)
    : Window(res::kReserveCautionTemplate, owner) {}

void CReserveCautionDlg::OnOk() {
  m_noMore = GetCheck(res::kIdcCautionNoMore) ? 1 : 0;
  EndDialog(window::kIdOk);
}

void CReserveCautionDlg::OnCancel() {
  m_noMore = 0;
  EndDialog(window::kIdCancel);
}

}  // namespace beepline
