// Reserved sending: the time dialog, the caution, the waiting window and the
// flow that runs them before the send.
#pragma once

#include <cstdint>
#include <string>

#include "modem/comm_line.h"
#include "platform/window/frame_window.h"
#include "platform/window/window.h"
#include "session/send_log.h"
#include "session/session.h"

namespace beepline {

// What the time dialog edits.
struct ReserveTime {
  std::int16_t Hour = 0;
  std::int16_t Minuth = 0;
  std::int16_t AppEnd = 0;
  std::int16_t SaveTime = 0;
  bool operator==(const ReserveTime&) const = default;
};

// CReserveSettingsDlg (template 130) asks for the hour and minute of the
// send and the two switches "送信後終了" and "発信時刻保存". It shows what it
// is given (also an hour of 25 from a hand-edited file) and refuses a bad
// hour or minute only on OK. Values() holds the confirmed time after OK.
class CReserveSettingsDlg : public window::Window {
 public:
  explicit CReserveSettingsDlg(ReserveTime proposed, window::Window* owner = nullptr);

  const ReserveTime& Values() const { return values_; }

  void OnInit() override;
  void OnOk() override;

 private:
  ReserveTime values_;
};

// CReserveCautionDlg (template 133) warns that a busy paging centre goes
// unnoticed. NoMore() is its check box when closed with OK, 0 after Esc.
class CReserveCautionDlg : public window::Window {
 public:
  explicit CReserveCautionDlg(window::Window* owner = nullptr);

  std::int16_t NoMore() const { return noMore_; }

  void OnOk() override;
  void OnCancel() override;

 private:
  std::int16_t noMore_ = 0;
};

// CReserveWaitDlg (template 128, at the screen's top left while the main
// window is minimised) shows the reserved time and compares the local hour
// and minute with it every 10 s (timer 8). It ends with OK at the first tick
// inside the reserved minute; there is no date, so a minute that has passed
// today comes round tomorrow. Cancel (or Esc) ends it at any time.
class CReserveWaitDlg : public window::Window {
 public:
  CReserveWaitDlg(std::int16_t hour, std::int16_t minute, window::Window* owner = nullptr);

  void OnInit() override;
  void OnTimer(int id) override;
  void OnCancel() override;

 private:
  std::int16_t hour_;
  std::int16_t minute_;
};

// "09:05", "19:40": the hour and the minute in two digits each.
std::string FormatReservedTime(int hour, int minute);

// What the flow works with: the run's data, the line and the log of the
// one road of a send, the main frame that it minimises, restores or ends,
// and the form that owns its dialogs.
struct ReservationServices {
  Session& session;
  CommLine& line;
  SendLog& log;
  window::FrameWindow& frame;
  window::Window* owner;
};

// How a reservation ended.
enum class ReservationOutcome {
  kNotReserved,    // the time dialog was cancelled: nothing changed
  kWaitCancelled,  // the wait was cancelled (or no timer): nothing sent, still minimised
  kSent,           // sent and logged; the window restored, or the exit posted
  kSendFailed,     // the send was cancelled or failed; the window restored
};

// The reserve command once the current send has been filled like the send
// command's (entry is its log line): the time dialog, the caution (unless
// DispMessage is 1), the wait with the main window minimised, then the one
// road of a send. A send that went out ends the program through its normal
// shut-down when AppEnd is 1 (settings and log saved), else the window comes
// back and "送信処理を終了しました。" follows; a send that did not go out shows
// "送信をキャンセルしました。" and brings the window back.
ReservationOutcome ReserveAndSend(const ReservationServices& services, LogEntry entry);

}  // namespace beepline
