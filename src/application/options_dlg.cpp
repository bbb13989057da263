/*
 * Carries three settings through a value copy: From takes them out, OnInit shows them as check
 * marks, OnOk reads the marks back.
 */
#include "application/options_dlg.h"

#include "resources/options_resources.h"

namespace beepline {

OptionSettings OptionSettings::From(const AppSettings& s) {
  // Filled by position, so the order must match the field declarations; all three share one type.
  return {s.Reservation, s.ExpansionSetting, s.LogNameWrite};
}

void OptionSettings::StoreInto(AppSettings& s) const {
  s.Reservation = Reservation;
  s.ExpansionSetting = ExpansionSetting;
  s.LogNameWrite = LogNameWrite;
}

COptionsDlg::COptionsDlg(OptionSettings values, window::Window* owner)
    : Window(res::kOptionsTemplate, owner), m_values(values) {}

void COptionsDlg::OnInit() {
  SetCheck(res::kIdcOptionReservation, m_values.Reservation != 0);
  SetCheck(res::kIdcOptionExpansion, m_values.ExpansionSetting != 0);
  SetCheck(res::kIdcOptionLogName, m_values.LogNameWrite != 0);
}

void COptionsDlg::OnOk() {
  // Normalises to 0 or 1: a stored 2 shows as checked and comes back as 1, the value RefillLists
  // tests for.
  m_values.Reservation = GetCheck(res::kIdcOptionReservation) ? 1 : 0;
  m_values.ExpansionSetting = GetCheck(res::kIdcOptionExpansion) ? 1 : 0;
  m_values.LogNameWrite = GetCheck(res::kIdcOptionLogName) ? 1 : 0;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
