#include "modem/dialogs/modem_settings_dlg.h"

#include "platform/window/dialog_data.h"
#include "platform/window/radio_group.h"
#include "resources/modem_settings_resources.h"
#include "resources/strings.h"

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

bool ReadSeconds(window::Window& w, int id, int max, std::int16_t& out) {
  int value = 0;
  if (!window::ReadIntegerInRange(w, id, 0, max, value)) return false;
  out = static_cast<std::int16_t>(value);
  return true;
}

}  // namespace

ModemSettings ModemSettings::From(const AppSettings& s) {
  return {s.PhoneType, s.CommPort, s.ExtCommand, s.CKExtension, s.Extension,
          s.AlertTime, s.OffTime,  s.AlertTime2, s.OffTime2,    s.ModemSw};
}

CModemSettingsDlg::CModemSettingsDlg(ModemSettings values, window::Window* owner)
    : Window(res::kModemSettingsTemplate, owner), values_(std::move(values)) {}

void CModemSettingsDlg::OnInit() {
  // A value that no radio stands for leaves its group clear.
  window::CheckRadioAt(*this, res::kModemPortRadios, values_.CommPort);
  window::CheckRadioAt(*this, res::kModemDialRadios, values_.PhoneType);
  SetText(res::kIdcModemExtCommand, values_.ExtCommand);
  SetCheck(res::kIdcModemCkExtension, values_.CKExtension != 0);
  SetText(res::kIdcModemExtension, values_.Extension);
  SetText(res::kIdcModemAlertTime, std::to_string(values_.AlertTime));
  SetText(res::kIdcModemOffTime, std::to_string(values_.OffTime));
  SetText(res::kIdcModemAlertTime2, std::to_string(values_.AlertTime2));
  SetText(res::kIdcModemOffTime2, std::to_string(values_.OffTime2));
  SetCheck(res::kIdcModemNonSplit, values_.ModemSw != 0);
  Enable(res::kIdcModemExtension, GetCheck(res::kIdcModemCkExtension) != 0);
}

void CModemSettingsDlg::OnCommand(int id) {
  // The prefix text stays as it is either way.
  if (id == res::kIdcModemCkExtension) {
    Enable(res::kIdcModemExtension, GetCheck(res::kIdcModemCkExtension) != 0);
  }
}

void CModemSettingsDlg::OnOk() {
  ModemSettings read;
  if (!ReadControls(read)) return;
  values_ = std::move(read);
  EndDialog(window::kIdOk);
}

bool CModemSettingsDlg::ReadControls(ModemSettings& out) {
  out.ExtCommand = GetText(res::kIdcModemExtCommand);
  const int port = window::CheckedRadioIndex(*this, res::kModemPortRadios);
  if (!RequireRadio(*this, port, res::kIdcModemCom1, res::kStrChoosePort)) return false;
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

void ApplyModemSettings(const ModemSettings& values, AppSettings& settings, CommLine& line) {
  settings.PhoneType = values.PhoneType;
  settings.ExtCommand = values.ExtCommand;
  if (values.CommPort != settings.CommPort) {
    line.Close();
    settings.CommPort = values.CommPort;
    line.Open();  // shows its own messages; the port is kept either way
  }
  settings.CKExtension = values.CKExtension;
  settings.Extension = values.Extension;
  settings.AlertTime = values.AlertTime;
  settings.OffTime = values.OffTime;
  settings.AlertTime2 = values.AlertTime2;
  settings.OffTime2 = values.OffTime2;
  settings.ModemSw = values.ModemSw;
}

void ModemSettingsCommand(AppSettings& settings, CommLine& line, window::Window* owner) {
  CModemSettingsDlg dialog(ModemSettings::From(settings), owner);
  if (dialog.DoModal() == window::kIdOk) ApplyModemSettings(dialog.Values(), settings, line);
}

}  // namespace beepline
