// The reservation's waiting window, and the clock it compares with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"

namespace beepline {

// The local hour and minute now, from one reading of the clock: two readings
// could straddle the turn of an hour and give 14 and 00 at 14:59:59.9.
struct LocalTime {
  int hour;
  int minute;
};
LocalTime LocalNow();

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
  std::int16_t m_hour;
  std::int16_t m_minute;
};

// "09:05", "19:40": the hour and the minute in two digits each.
std::string FormatReservedTime(int hour, int minute);

}  // namespace beepline
