// The modem and line settings dialog, and the command that runs it.
#pragma once

#include <cstdint>
#include <string>

#include "modem/comm_line.h"
#include "platform/window/window.h"
#include "session/app_settings.h"

namespace beepline {

// The ten settings that the dialog edits, as a value of their own.
struct ModemSettings {
  std::int16_t PhoneType = 0;
  std::int16_t CommPort = 0;
  std::string ExtCommand;
  std::int16_t CKExtension = 0;
  std::string Extension;
  std::int16_t AlertTime = 0;
  std::int16_t OffTime = 0;
  std::int16_t AlertTime2 = 0;
  std::int16_t OffTime2 = 0;
  std::int16_t ModemSw = 0;

  static ModemSettings From(const AppSettings& settings);
  bool operator==(const ModemSettings&) const = default;
};

// CModemSettingsDlg (template 109) lets the user choose the COM port, the
// dialling method, the modem's prefix command, the outside-line prefix,
// both carriers' waits and non-split sending. It works on a copy: Values()
// holds what the user confirmed once the run ended with OK, and the caller
// stores it (ApplyModemSettings). It neither reads nor writes the settings
// record and never touches the line.
//
// A value that a hand-edited file put out of range shows as it is (a port
// without a radio, a wait of 999) and is refused only when the user confirms.
class CModemSettingsDlg : public window::Window {
 public:
  explicit CModemSettingsDlg(ModemSettings values, window::Window* owner = nullptr);

  const ModemSettings& Values() const { return values_; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnOk() override;

 private:
  // Reads and checks the controls in their order; false (after the message,
  // with the focus on the field) at the first that fails.
  bool ReadControls(ModemSettings& out);

  ModemSettings values_;
};

// Stores confirmed values in their order. A changed port closes the line,
// stores the new port and opens the line on it (the reset goes out there; a
// port that cannot be opened shows the line's messages and is stored all
// the same). The same port leaves the line alone.
void ApplyModemSettings(const ModemSettings& values, AppSettings& settings, CommLine& line);

// Command 32772: runs the dialog on the current settings and stores them on OK.
void ModemSettingsCommand(AppSettings& settings, CommLine& line, window::Window* owner);

}  // namespace beepline
