// The options dialog.
#pragma once

#include <cstdint>

#include "platform/window/window.h"
#include "session/app_settings.h"

namespace beepline {

// The three optional features, as a value of their own.
struct OptionSettings {
  std::int16_t Reservation = 0;
  std::int16_t ExpansionSetting = 0;
  std::int16_t LogNameWrite = 0;

  static OptionSettings From(const AppSettings& settings);
  void StoreInto(AppSettings& settings) const;
  bool operator==(const OptionSettings&) const = default;
};

// COptionsDlg (template 134) switches reserved sending, the phrase
// customisation and the names in the send log on and off. It works on a
// copy and hands back Values() after OK; the shell stores them and brings
// the form up to date (the reserve button at once, the lists at the next
// clock tick).
class COptionsDlg : public window::Window {
 public:
  explicit COptionsDlg(OptionSettings values, window::Window* owner = nullptr);

  const OptionSettings& Values() const { return m_values; }

  void OnInit() override;
  void OnOk() override;

 private:
  OptionSettings m_values;
};

}  // namespace beepline
