/*
 * Polls the local clock from a timer and ends with OK once hour and minute both equal the reserved
 * ones; the timer is stopped before either ending.
 */
#include "send/reserve_wait_dlg.h"

#include <ctime>

#include "platform/clock/clock.h"
#include "resources/composer_resources.h"
#include "resources/reservation_resources.h"
#include "resources/strings.h"
#include "shared/text.h"

namespace beepline {

LocalTime LocalNow() {
  const std::time_t now = platform::Now();
  const auto part = [now](const char* format) {
    // A part that does not parse becomes -1, which equals no hour or minute of the day.
    return ParseDecimal(platform::FormatLocalTime(now, format)).value_or(-1);
  };
  return {part("%H"), part("%M")};
}

std::string FormatReservedTime(int hour, int minute) {
  std::string text = (hour < 10 ? "0" : "") + std::to_string(hour);
  text += (minute < 10 ? ":0" : ":") + std::to_string(minute);
  return text;
}

CReserveWaitDlg::CReserveWaitDlg(std::int16_t hour, std::int16_t minute, window::Window* owner)
    : Window(res::kReserveWaitTemplate, owner), m_hour(hour), m_minute(minute) {}

void CReserveWaitDlg::OnInit() {
  SetText(res::kIdcReserveWaitTime, FormatReservedTime(m_hour, m_minute));
  if (!SetTimer(res::kTimerReserve, res::kReservePeriodMs)) {
    MessageBox(res::Message(res::kStrNoClockTimer), window::MessageKind::kExclamation);
    EndDialog(window::kIdCancel);
  }
}

void CReserveWaitDlg::OnTimer(int id) {
  if (id != res::kTimerReserve) return;
  const LocalTime now = LocalNow();
  // This tests for equality, not for a time already past, so the timer period must stay under a
  // minute or the reserved minute could be skipped.
  if (now.hour == m_hour && now.minute == m_minute) {
    KillTimer(res::kTimerReserve);
    EndDialog(window::kIdOk);
  }
}

void CReserveWaitDlg::OnCancel() {
  KillTimer(res::kTimerReserve);
  EndDialog(window::kIdCancel);
}

}  // namespace beepline
