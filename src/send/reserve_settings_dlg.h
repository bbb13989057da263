// The reservation's time dialog.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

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

  const ReserveTime& Values() const { return m_values; }

  void OnInit() override;
  void OnOk() override;

 private:
  ReserveTime m_values;
};

}  // namespace beepline
