/*
 * Fills the controls from the proposed time on opening and copies them back into m_values on OK,
 * once both numbers have passed their range checks.
 */
#include "send/reserve_settings_dlg.h"

#include <string>

#include "platform/window/dialog_data.h"
#include "resources/reservation_resources.h"

namespace beepline {

CReserveSettingsDlg::CReserveSettingsDlg(ReserveTime proposed, window::Window* owner)
    : Window(res::kReserveSettingsTemplate, owner), m_values(proposed) {}

void CReserveSettingsDlg::OnInit() {
  SetText(res::kIdcReserveHour, std::to_string(m_values.Hour));
  SetText(res::kIdcReserveMinute, std::to_string(m_values.Minuth));
  // Any non-zero switch shows as ticked, and OK brings it back as 1.
  SetCheck(res::kIdcReserveAppEnd, m_values.AppEnd != 0);
  SetCheck(res::kIdcReserveSaveTime, m_values.SaveTime != 0);
}

void CReserveSettingsDlg::OnOk() {
  int hour = 0;
  int minute = 0;
  // The hour is checked first; a refused field leaves the dialog open and m_values unchanged.
  if (!window::ReadIntegerInRange(*this, res::kIdcReserveHour, 0, res::kReserveHourMax, hour) ||
      !window::ReadIntegerInRange(*this, res::kIdcReserveMinute, 0, res::kReserveMinuteMax,
                                  minute)) {
    return;
  }
  m_values.Hour = static_cast<std::int16_t>(hour);
  m_values.Minuth = static_cast<std::int16_t>(minute);
  m_values.AppEnd = GetCheck(res::kIdcReserveAppEnd) ? 1 : 0;
  m_values.SaveTime = GetCheck(res::kIdcReserveSaveTime) ? 1 : 0;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
