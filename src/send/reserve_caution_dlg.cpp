#include "send/reserve_caution_dlg.h"

#include "resources/reservation_resources.h"

namespace beepline {

CReserveCautionDlg::CReserveCautionDlg(window::Window* owner)
    : Window(res::kReserveCautionTemplate, owner) {}

void CReserveCautionDlg::OnOk() {
  noMore_ = GetCheck(res::kIdcCautionNoMore) ? 1 : 0;
  EndDialog(window::kIdOk);
}

void CReserveCautionDlg::OnCancel() {
  noMore_ = 0;
  EndDialog(window::kIdCancel);
}

}  // namespace beepline
