// The modem and line settings dialog, and the command that runs it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modem/comm_line.h"
#include "platform/comm/comm_driver.h"
#include "platform/comm/serial_devices.h"
#include "platform/window/window.h"
#include "session/app_settings.h"
#include "session/settings_file.h"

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

// The devices behind COM1..COM4, as the port map has them.
using PortDevices = std::array<std::string, comm::kPortCount>;

// The longest device path the profile file gives back whole.
inline constexpr std::size_t kMaxDevicePathBytes = 259;

// CModemSettingsDlg (template 109) lets the user choose the COM port, the
// Linux device behind it, the dialling method, the modem's prefix command,
// the outside-line prefix, both carriers' waits and non-split sending. It
// works on copies: Values() and Devices() hold what the user confirmed once
// the run ended with OK, and the caller stores them (ApplyModemSettings).
// It neither reads nor writes the settings record and never touches the
// line or the file.
//
// The device belongs to the checked port: the list offers the devices found
// when the dialog opened, the edit holds the path (picked from the list or
// typed), and checking another port shows that port's device. What was
// picked or typed for a port stays while the dialog is open, and OK keeps
// it for that port whether or not the port is checked then.
//
// A value that a hand-edited file put out of range shows as it is (a port
// without a radio, a wait of 999) and is refused only when the user confirms.
// Pauses in the outside-line prefix that last a carrier's waiting time or
// longer are asked about on OK: with them the dial cannot have finished
// when the message is due; No leaves the dialog open on that waiting time.
class CModemSettingsDlg : public window::Window {
 public:
  explicit CModemSettingsDlg(ModemSettings values, PortDevices devices = {},
                             std::vector<comm::SerialDevice> choices = {},
                             window::Window* owner = nullptr);

  const ModemSettings& Values() const { return m_values; }
  const PortDevices& Devices() const { return m_devices; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnChange(int id) override;
  void OnSelectionChange(int id) override;
  void OnOk() override;

 private:
  // Shows the device of port (-1: no port checked, nothing to choose).
  void ShowDevice(int port);
  // Reads and checks the controls in their order; false (after the message,
  // with the focus on the field) at the first that fails.
  bool ReadControls(ModemSettings& out, PortDevices& devices);
  // Reads the device of every port into devices: the checked port's from
  // the edit, the others' as they were left; false after the message, with
  // the failing port shown.
  bool ReadDevices(int checked, PortDevices& devices);
  // The message for the device in the edit, with the focus on it.
  void RefuseDevice();
  // True when the pauses of values fit both waiting times, or the user
  // keeps them all the same.
  bool PausesAccepted(const ModemSettings& values);

  ModemSettings m_values;
  PortDevices m_initialDevices;
  PortDevices m_devices;  // what is picked for each port while the dialog is open
  std::vector<comm::SerialDevice> m_choices;
  int m_shownPort = -1;  // the port whose device the edit holds
};

// Stores confirmed values in their order. A device that differs from the
// line's goes into the line's port map and, for the profile file's [Ports]
// section, into file's shut-down write. A changed port, or a new device
// behind the chosen port, closes the line, stores the port and opens the
// line on it (the reset goes out there; a port that cannot be opened shows
// the line's messages and is stored all the same). Otherwise the line is
// left alone.
void ApplyModemSettings(const ModemSettings& values, const PortDevices& devices,
                        AppSettings& settings, CommLine& line, SettingsFile& file);

// Command 32772: runs the dialog on the current settings, the line's port
// map and the serial devices found under deviceRoot ("/" but in tests), and
// stores them on OK.
void ModemSettingsCommand(AppSettings& settings, CommLine& line, SettingsFile& file,
                          const std::filesystem::path& deviceRoot, window::Window* owner);

}  // namespace beepline
