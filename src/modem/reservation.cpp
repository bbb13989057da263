#include "modem/reservation.h"

#include <ctime>

#include "modem/one_send.h"
#include "platform/clock/clock.h"
#include "platform/window/backend.h"
#include "platform/window/dialog_data.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/reservation_resources.h"
#include "resources/send_resources.h"
#include "resources/strings.h"
#include "shared/text.h"

namespace beepline {
namespace {

using window::MessageKind;

struct LocalTime {
  int hour;
  int minute;
};

// The local hour and minute now, from one reading of the clock: two readings
// could straddle the turn of an hour and give 14 and 00 at 14:59:59.9.
LocalTime LocalNow() {
  const std::time_t now = platform::Now();
  const auto part = [now](const char* format) {
    return ParseDecimal(platform::FormatLocalTime(now, format)).value_or(-1);
  };
  return {part("%H"), part("%M")};
}

}  // namespace

// ---- the time dialog ----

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

// ---- the caution ----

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

// ---- the waiting window ----

std::string FormatReservedTime(int hour, int minute) {
  std::string text = (hour < 10 ? "0" : "") + std::to_string(hour);
  text += (minute < 10 ? ":0" : ":") + std::to_string(minute);
  return text;
}

CReserveWaitDlg::CReserveWaitDlg(std::int16_t hour, std::int16_t minute, window::Window* owner)
    : Window(res::kReserveWaitTemplate, owner), hour_(hour), minute_(minute) {}

void CReserveWaitDlg::OnInit() {
  SetText(res::kIdcReserveWaitTime, FormatReservedTime(hour_, minute_));
  if (!SetTimer(res::kTimerReserve, res::kReservePeriodMs)) {
    MessageBox(res::Message(res::kStrNoClockTimer), MessageKind::kExclamation);
    EndDialog(window::kIdCancel);
  }
}

void CReserveWaitDlg::OnTimer(int id) {
  if (id != res::kTimerReserve) return;
  const LocalTime now = LocalNow();
  if (now.hour == hour_ && now.minute == minute_) {
    KillTimer(res::kTimerReserve);
    EndDialog(window::kIdOk);
  }
}

void CReserveWaitDlg::OnCancel() {
  KillTimer(res::kTimerReserve);
  EndDialog(window::kIdCancel);
}

// ---- the flow ----

ReservationOutcome ReserveAndSend(const ReservationServices& services, LogEntry entry) {
  AppSettings& settings = services.session.settings;
  window::Window* owner = services.owner;
  // The time: the stored one when it is kept, else the current one.
  ReserveTime proposed{settings.Hour, settings.Minuth, settings.AppEnd, settings.SaveTime};
  if (settings.SaveTime == 0) {
    const LocalTime now = LocalNow();
    proposed.Hour = static_cast<std::int16_t>(now.hour);
    proposed.Minuth = static_cast<std::int16_t>(now.minute);
  }
  CReserveSettingsDlg timeDialog(proposed, owner);
  if (timeDialog.DoModal() != window::kIdOk) return ReservationOutcome::kNotReserved;
  // Stored at once: a wait cancelled later keeps the new time.
  const ReserveTime chosen = timeDialog.Values();
  settings.AppEnd = chosen.AppEnd;
  settings.Hour = chosen.Hour;
  settings.Minuth = chosen.Minuth;
  settings.SaveTime = chosen.SaveTime;
  // The caution, until its box has been ticked once and confirmed.
  if (settings.DispMessage == 0) {
    CReserveCautionDlg caution(owner);
    caution.DoModal();
    settings.DispMessage = caution.NoMore();
  }
  // The wait, with the main window out of the way.
  services.frame.Minimize();
  CReserveWaitDlg wait(settings.Hour, settings.Minuth, owner);
  // A shut-down from outside ends the wait as cancelled: nothing is sent.
  if (wait.DoModal() != window::kIdOk || window::ForcedShutdownRequested()) {
    return ReservationOutcome::kWaitCancelled;
  }
  // The road shows no message of its own here: the window must be back
  // before the user is told anything, and a send that ends the program
  // tells nothing.
  const FinalMessages silent{{{}, MessageKind::kInformation}, {{}, MessageKind::kStop}};
  if (RunOneSend(services.session, services.line, services.log, std::move(entry), owner, silent) ==
      SendResult::kSent) {
    if (settings.AppEnd == 1) {
      services.frame.PostCommand(res::kCmdAppExit);
    } else {
      services.frame.Restore();
      window::MessageBox(owner, res::Message(res::kStrReservedSendDone), MessageKind::kInformation);
    }
    return ReservationOutcome::kSent;
  }
  window::MessageBox(owner, res::Message(res::kStrSendCancelled), MessageKind::kStop);
  services.frame.Restore();
  return ReservationOutcome::kSendFailed;
}

}  // namespace beepline
