#include "modem/dialogs/modem_settings_dlg.h"

#include <cstddef>
#include <utility>

#include "modem/dial_pauses.h"
#include "platform/window/dialog_data.h"
#include "platform/window/radio_group.h"
#include "resources/modem_settings_resources.h"
#include "resources/strings.h"
#include "shared/text.h"

namespace beepline {
namespace {

constexpr int kMaxAlertSeconds = 120;
constexpr int kMaxOffSeconds = 60;

// A radio group with nothing checked (a value from the file that no radio
// stands for) is refused like a bad number: message, focus, dialog open.
bool RequireRadio(window::Window& w, int index, int firstRadio, std::string_view utf8) {
  if (index >= 0) return true;
  w.MessageBox(res::Message(utf8), window::MessageKind::kExclamation);
  w.SetFocus(firstRadio);
  return false;
}

// A device path as the profile file will give it back: up to a line break,
// without the blanks around it.
std::string DevicePath(std::string_view typed) {
  // Without a line break find_first_of gives npos and substr keeps the whole text. " /dev/ttyS0 "
  // followed by a line break and more text becomes "/dev/ttyS0".
  typed = typed.substr(0, typed.find_first_of("\r\n"));
  return std::string(TrimBlanks(typed));
}

// Leaves out untouched when the field is refused. The cast loses nothing, as the callers pass a
// max of 120 or 60.
bool ReadSeconds(window::Window& w, int id, int max, std::int16_t& out) {
  int value = 0;
  if (!window::ReadIntegerInRange(w, id, 0, max, value)) return false;
  out = static_cast<std::int16_t>(value);
  return true;
}

}  // namespace

// The values go in by position, so their order must match the declaration of ModemSettings.
// Swapping two waits would still compile, since they share one type.
ModemSettings ModemSettings::From(const AppSettings& s) {
  return {s.PhoneType, s.CommPort, s.ExtCommand, s.CKExtension, s.Extension,
          s.AlertTime, s.OffTime,  s.AlertTime2, s.OffTime2,    s.ModemSw};
}

// m_initialDevices is declared before m_devices, so it copies devices before the move empties it.
CModemSettingsDlg::CModemSettingsDlg(ModemSettings values, PortDevices devices,
                                     std::vector<comm::SerialDevice> choices, window::Window* owner)
    : Window(res::kModemSettingsTemplate, owner),
      m_values(std::move(values)),
      m_initialDevices(devices),
      m_devices(std::move(devices)),
      m_choices(std::move(choices)) {}

void CModemSettingsDlg::OnInit() {
  // A value that no radio stands for leaves its group clear.
  window::CheckRadioAt(*this, res::kModemPortRadios, m_values.CommPort);
  // Rows go in in the order of m_choices, because the handlers below use a row number as an index
  // into it.
  for (const comm::SerialDevice& device : m_choices)
    AddString(res::kIdcModemDeviceList, device.label);
  // Takes the checked radio instead of CommPort, so a stored port without a radio arrives as -1
  // and disables the device controls.
  ShowDevice(window::CheckedRadioIndex(*this, res::kModemPortRadios));
  window::CheckRadioAt(*this, res::kModemDialRadios, m_values.PhoneType);
  SetText(res::kIdcModemExtCommand, m_values.ExtCommand);
  SetCheck(res::kIdcModemCkExtension, m_values.CKExtension != 0);
  SetText(res::kIdcModemExtension, m_values.Extension);
  SetText(res::kIdcModemAlertTime, std::to_string(m_values.AlertTime));
  SetText(res::kIdcModemOffTime, std::to_string(m_values.OffTime));
  SetText(res::kIdcModemAlertTime2, std::to_string(m_values.AlertTime2));
  SetText(res::kIdcModemOffTime2, std::to_string(m_values.OffTime2));
  SetCheck(res::kIdcModemNonSplit, m_values.ModemSw != 0);
  Enable(res::kIdcModemExtension, GetCheck(res::kIdcModemCkExtension) != 0);
}

void CModemSettingsDlg::OnCommand(int id) {
  // The prefix text stays as it is either way.
  if (id == res::kIdcModemCkExtension) {
    Enable(res::kIdcModemExtension, GetCheck(res::kIdcModemCkExtension) != 0);
  }
  // Another port: what was picked for the last one stays with it.
  const int port = window::CheckedRadioIndex(*this, res::kModemPortRadios);
  // Runs for every command, and does nothing while the checked port is the one on show. Going from
  // COM1 to COM3 stores the edit in m_devices[0], then shows m_devices[2]. The store must come
  // first, because ShowDevice overwrites both the edit and m_shownPort.
  if (port != m_shownPort) {
    if (m_shownPort >= 0)
      m_devices[static_cast<std::size_t>(m_shownPort)] = GetText(res::kIdcModemDevice);
    ShowDevice(port);
  }
}

void CModemSettingsDlg::OnChange(int id) {
  // The list shows the row of the path in the edit, or none for a path of
  // the user's own.
  if (id != res::kIdcModemDevice) return;
  // Trimmed in the same way as on OK, so blanks around a typed path don't hide its row. If two
  // choices share a path, the first one wins.
  const std::string path = DevicePath(GetText(res::kIdcModemDevice));
  int row = -1;
  for (std::size_t i = 0; i < m_choices.size() && row < 0; ++i) {
    if (m_choices[i].path == path) row = static_cast<int>(i);
  }
  if (GetCurSel(res::kIdcModemDeviceList) != row) SetCurSel(res::kIdcModemDeviceList, row);
}

void CModemSettingsDlg::OnSelectionChange(int id) {
  if (id != res::kIdcModemDeviceList) return;
  const int row = GetCurSel(res::kIdcModemDeviceList);
  // No selection gives a negative row, which must not become an index; the typed path then stays.
  if (row < 0 || row >= static_cast<int>(m_choices.size())) return;
  SetText(res::kIdcModemDevice, m_choices[static_cast<std::size_t>(row)].path);
}

bool CModemSettingsDlg::ReadDevices(int checked, PortDevices& devices) {
  m_devices[static_cast<std::size_t>(checked)] = GetText(res::kIdcModemDevice);
  devices = m_initialDevices;
  // The checked port's device first, then every other port's that was
  // edited, each read as the checked one is. A device that cannot be kept
  // is shown with its port checked, so that the message is about what the
  // user sees.
  for (int offset = 0; offset < comm::kPortCount; ++offset) {
    const int port = (checked + offset) % comm::kPortCount;
    const std::size_t at = static_cast<std::size_t>(port);
    if (port != checked && m_devices[at] == m_initialDevices[at]) continue;
    const bool keepable =
        m_devices[at].size() <= kMaxDevicePathBytes && !DevicePath(m_devices[at]).empty();
    if (!keepable) {
      if (port != checked) {
        window::CheckRadioAt(*this, res::kModemPortRadios, port);
        ShowDevice(port);
      }
      RefuseDevice();
      return false;
    }
    devices[at] = DevicePath(m_devices[at]);
  }
  return true;
}

void CModemSettingsDlg::RefuseDevice() {
  // A path too long for the file gets the framework's length message.
  std::string typed;
  if (!window::ReadText(*this, res::kIdcModemDevice, kMaxDevicePathBytes, typed)) return;
  MessageBox(res::Message(res::kStrChooseDevice), window::MessageKind::kExclamation);
  SetFocus(res::kIdcModemDevice);
  SetEditSel(res::kIdcModemDevice, 0, -1);
}

void CModemSettingsDlg::ShowDevice(int port) {
  // Recorded even when no port is checked, so that OnCommand knows there is no edit text to keep
  // for a port.
  m_shownPort = port;
  const bool shown = port >= 0 && port < comm::kPortCount;
  Enable(res::kIdcModemDeviceList, shown);
  Enable(res::kIdcModemDevice, shown);
  SetText(res::kIdcModemDevice, shown ? m_devices[static_cast<std::size_t>(port)] : std::string());
}

void CModemSettingsDlg::OnOk() {
  ModemSettings read;
  PortDevices devices;
  if (!ReadControls(read, devices)) return;
  if (!PausesAccepted(read)) return;
  m_values = std::move(read);
  m_devices = std::move(devices);
  EndDialog(window::kIdOk);
}

bool CModemSettingsDlg::ReadControls(ModemSettings& out, PortDevices& devices) {
  out.ExtCommand = GetText(res::kIdcModemExtCommand);
  const int port = window::CheckedRadioIndex(*this, res::kModemPortRadios);
  if (!RequireRadio(*this, port, res::kIdcModemCom1, res::kStrChoosePort)) return false;
  if (!ReadDevices(port, devices)) return false;
  const int dialling = window::CheckedRadioIndex(*this, res::kModemDialRadios);
  if (!RequireRadio(*this, dialling, res::kIdcModemPulse, res::kStrChooseDialling)) return false;
  out.CommPort = static_cast<std::int16_t>(port);
  out.PhoneType = static_cast<std::int16_t>(dialling);
  out.CKExtension = GetCheck(res::kIdcModemCkExtension) ? 1 : 0;
  out.Extension = GetText(res::kIdcModemExtension);  // also while disabled
  if (!ReadSeconds(*this, res::kIdcModemAlertTime, kMaxAlertSeconds, out.AlertTime) ||
      !ReadSeconds(*this, res::kIdcModemOffTime, kMaxOffSeconds, out.OffTime) ||
      !ReadSeconds(*this, res::kIdcModemOffTime2, kMaxOffSeconds, out.OffTime2) ||
      !ReadSeconds(*this, res::kIdcModemAlertTime2, kMaxAlertSeconds, out.AlertTime2)) {
    return false;
  }
  out.ModemSw = GetCheck(res::kIdcModemNonSplit) ? 1 : 0;
  return true;
}

namespace {

// The values of a send's dial and waits: the outside line, the alert and
// off waits and the split sending.
void SetDialValues(const ModemSettings& values, AppSettings& settings) {
  settings.CKExtension = values.CKExtension;
  settings.Extension = values.Extension;
  settings.AlertTime = values.AlertTime;
  settings.OffTime = values.OffTime;
  settings.AlertTime2 = values.AlertTime2;
  settings.OffTime2 = values.OffTime2;
  settings.ModemSw = values.ModemSw;
}

}  // namespace

bool CModemSettingsDlg::PausesAccepted(const ModemSettings& values) {
  // The settings that the pauses depend on; the number's own commas are
  // not known here.
  AppSettings settings;
  settings.ExtCommand = values.ExtCommand;
  SetDialValues(values, settings);
  const bool ntt = PausesOutlastAlert(settings, "", Carrier::kNttDocomo);
  const bool tele = PausesOutlastAlert(settings, "", Carrier::kTeleMessage);
  if (!ntt && !tele) return true;
  // The shorter of the waits that are too short.
  const bool nttShorter = ntt && (!tele || values.AlertTime <= values.AlertTime2);
  const int field = nttShorter ? res::kIdcModemAlertTime : res::kIdcModemAlertTime2;
  std::string text = res::Message(res::kStrPausesOutlastAlert);
  const auto put = [&text](std::string_view mark, int value) {
    if (const std::size_t at = text.find(mark); at != std::string::npos) {
      text.replace(at, mark.size(), std::to_string(value));
    }
  };
  put("%1", DialPausesOf(settings, "").Seconds());
  put("%2", nttShorter ? values.AlertTime : values.AlertTime2);
  if (MessageBox(text, window::MessageKind::kQuestion) == window::kIdYes) return true;
  SetFocus(field);
  SetEditSel(field, 0, -1);
  return false;
}

void ApplyModemSettings(const ModemSettings& values, const PortDevices& devices,
                        AppSettings& settings, CommLine& line, SettingsFile& file) {
  settings.PhoneType = values.PhoneType;
  settings.ExtCommand = values.ExtCommand;
  const comm::PortMap before = line.Ports();
  for (int i = 0; i < comm::kPortCount; ++i) {
    const std::string& device = devices[static_cast<std::size_t>(i)];
    if (device.empty() || device == before.devices[static_cast<std::size_t>(i)]) continue;
    file.SetTextAtShutdown("Ports", "COM" + std::to_string(i + 1), device);
  }
  line.SetPortMap(comm::PortMap::WithDevices(devices));
  const bool newDevice = values.CommPort >= 0 && values.CommPort < comm::kPortCount &&
                         line.Ports().devices[static_cast<std::size_t>(values.CommPort)] !=
                             before.devices[static_cast<std::size_t>(values.CommPort)];
  if (values.CommPort != settings.CommPort || newDevice) {
    line.Close();
    settings.CommPort = values.CommPort;
    line.Open();  // shows its own messages; the port is kept either way
  }
  SetDialValues(values, settings);
}

void ModemSettingsCommand(AppSettings& settings, CommLine& line, SettingsFile& file,
                          const std::filesystem::path& deviceRoot, window::Window* owner) {
  CModemSettingsDlg dialog(ModemSettings::From(settings), line.Ports().devices,
                           comm::ListSerialDevices(deviceRoot), owner);
  // Any other ending changes nothing outside the dialog, which worked on its own copies.
  if (dialog.DoModal() == window::kIdOk) {
    ApplyModemSettings(dialog.Values(), dialog.Devices(), settings, line, file);
  }
}

}  // namespace beepline
