#include "send/reservation.h"

#include <utility>

#include "platform/window/forced_shutdown.h"
#include "resources/main_frame_resources.h"
#include "resources/reservation_resources.h"
#include "resources/send_resources.h"
#include "resources/strings.h"
#include "send/one_send.h"
#include "send/reserve_caution_dlg.h"
#include "send/reserve_settings_dlg.h"
#include "send/reserve_wait_dlg.h"

namespace beepline {

using window::MessageKind;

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
