#include "send/reserve_settings_dlg.h"

#include <string>

#include "platform/window/dialog_data.h"
#include "resources/reservation_resources.h"

namespace beepline {

CReserveSettingsDlg::CReserveSettingsDlg(ReserveTime proposed, window::Window* owner)
    : Window(res::kReserveSettingsTemplate, owner), values_(proposed) {}

void CReserveSettingsDlg::OnInit() {
  SetText(res::kIdcReserveHour, std::to_string(values_.Hour));
  SetText(res::kIdcReserveMinute, std::to_string(values_.Minuth));
  SetCheck(res::kIdcReserveAppEnd, values_.AppEnd != 0);
  SetCheck(res::kIdcReserveSaveTime, values_.SaveTime != 0);
}

void CReserveSettingsDlg::OnOk() {
  int hour = 0;
  int minute = 0;
  if (!window::ReadIntegerInRange(*this, res::kIdcReserveHour, 0, res::kReserveHourMax, hour) ||
      !window::ReadIntegerInRange(*this, res::kIdcReserveMinute, 0, res::kReserveMinuteMax,
                                  minute)) {
    return;
  }
  values_.Hour = static_cast<std::int16_t>(hour);
  values_.Minuth = static_cast<std::int16_t>(minute);
  values_.AppEnd = GetCheck(res::kIdcReserveAppEnd) ? 1 : 0;
  values_.SaveTime = GetCheck(res::kIdcReserveSaveTime) ? 1 : 0;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
