#include "application/options_dlg.h"

#include "resources/options_resources.h"

namespace beepline {

OptionSettings OptionSettings::From(const AppSettings& s) {
  return {s.Reservation, s.ExpansionSetting, s.LogNameWrite};
}

void OptionSettings::StoreInto(AppSettings& s) const {
  s.Reservation = Reservation;
  s.ExpansionSetting = ExpansionSetting;
  s.LogNameWrite = LogNameWrite;
}

COptionsDlg::COptionsDlg(OptionSettings values, window::Window* owner)
    : Window(res::kOptionsTemplate, owner), values_(values) {}

void COptionsDlg::OnInit() {
  SetCheck(res::kIdcOptionReservation, values_.Reservation != 0);
  SetCheck(res::kIdcOptionExpansion, values_.ExpansionSetting != 0);
  SetCheck(res::kIdcOptionLogName, values_.LogNameWrite != 0);
}

void COptionsDlg::OnOk() {
  values_.Reservation = GetCheck(res::kIdcOptionReservation) ? 1 : 0;
  values_.ExpansionSetting = GetCheck(res::kIdcOptionExpansion) ? 1 : 0;
  values_.LogNameWrite = GetCheck(res::kIdcOptionLogName) ? 1 : 0;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
