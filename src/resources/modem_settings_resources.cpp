/*
 * Describes the modem and line settings dialog as one table and exports it as
 * kModemSettingsTemplate. Table order sets the groups: the box around the dialling radios carries
 * kGroup to close the port radios' group, and the device label closes the dialling group in the
 * same way. Without them, neighbouring radios would fall into one group. The outside-line edit
 * starts disabled, so the code behind the dialog has to enable it before a prefix can be typed.
 * The port ids are not one range: counting from COM1, COM3 would be 114 + 2 = 116, which is the
 * pulse radio, so a port is turned into its radio through kModemPortRadios.
 */
#include "resources/modem_settings_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// Shared by the seven edits. kGroup makes each edit start a group of its own, so it also ends the
// group of whatever stands before it in the table; a label that follows without kGroup, such as
// the seconds unit, belongs to the edit's group. The outside-line edit adds kDisabled to this
// style.
constexpr std::uint32_t kEditStyle = st::kTabStop | st::kBorder | st::kGroup;

// clang-format off

// The port and the dialling method at the top, the device behind the port
// under them (the devices found, and the path picked or typed), then the
// prefix command and the outside line, the two carriers' waits side by side,
// the non-split switch and the buttons. Each radio group, the device list
// and each edit start a tab group of their own.
constexpr ControlTemplate kModemSettingsControls[] = {
  {kIdStatic,     ControlKind::kGroupBox,  "COM ﾎﾟｰﾄ", {5, 3, 84, 38}},
  {kIdcModemCom1, ControlKind::kAutoRadio, "COM1",     {12, 14, 32, 10}, st::kGroup | st::kTabStop},
  {kIdcModemCom2, ControlKind::kAutoRadio, "COM2",     {50, 14, 32, 10}},
  {kIdcModemCom3, ControlKind::kAutoRadio, "COM3",     {12, 27, 32, 10}},
  {kIdcModemCom4, ControlKind::kAutoRadio, "COM4",     {50, 27, 32, 10}},
  {kIdStatic,      ControlKind::kGroupBox,  "電話回線", {94, 3, 80, 38}, st::kGroup},
  {kIdcModemPulse, ControlKind::kAutoRadio, "ﾊﾟﾙｽ",     {101, 14, 40, 10}, st::kGroup | st::kTabStop},
  {kIdcModemTone,  ControlKind::kAutoRadio, "ﾄｰﾝ",      {101, 27, 40, 10}},
  {kIdStatic,           ControlKind::kStatic,    "ﾃﾞﾊﾞｲｽ", {5, 48, 32, 8}, st::kGroup},
  {kIdcModemDeviceList, ControlKind::kComboList, "",       {40, 46, 134, 80}, st::kGroup | st::kTabStop},
  {kIdcModemDevice,     ControlKind::kEdit,      "",       {40, 60, 134, 12}, kEditStyle},
  {kIdStatic,           ControlKind::kStatic, "前値ATｺﾏﾝﾄﾞ", {5, 76, 50, 8}, st::kGroup},
  {kIdcModemExtCommand, ControlKind::kEdit,   "",           {60, 74, 114, 12}, kEditStyle},
  {kIdcModemCkExtension, ControlKind::kAutoCheck, "内線->外線", {5, 90, 60, 10}, st::kGroup | st::kTabStop},
  {kIdcModemExtension,   ControlKind::kEdit,      "",           {15, 102, 80, 12}, kEditStyle | st::kDisabled},
  {kIdStatic,          ControlKind::kGroupBox, "NTT DoCoMo", {5, 117, 84, 31}, st::kGroup},
  {kIdStatic,          ControlKind::kStatic,   "待機時間",   {10, 128, 34, 8}},
  {kIdcModemAlertTime, ControlKind::kEdit,     "",           {46, 126, 24, 10}, kEditStyle},
  {kIdStatic,          ControlKind::kStatic,   "秒",         {73, 128, 10, 8}},
  {kIdStatic,          ControlKind::kStatic,   "切断時間",   {10, 138, 34, 8}},
  {kIdcModemOffTime,   ControlKind::kEdit,     "",           {46, 136, 24, 10}, kEditStyle},
  {kIdStatic,          ControlKind::kStatic,   "秒",         {73, 138, 10, 8}},
  {kIdStatic,           ControlKind::kGroupBox, "Tele Message", {94, 117, 80, 31}},
  {kIdStatic,           ControlKind::kStatic,   "待機時間",     {99, 128, 34, 8}},
  {kIdcModemAlertTime2, ControlKind::kEdit,     "",             {135, 126, 24, 10}, kEditStyle},
  {kIdStatic,           ControlKind::kStatic,   "秒",           {162, 128, 10, 8}},
  {kIdStatic,           ControlKind::kStatic,   "切断時間",     {99, 138, 34, 8}},
  {kIdcModemOffTime2,   ControlKind::kEdit,     "",             {135, 136, 24, 10}, kEditStyle},
  {kIdStatic,           ControlKind::kStatic,   "秒",           {162, 138, 10, 8}},
  {kIdcModemNonSplit, ControlKind::kAutoCheck,  "非分割送信", {5, 152, 60, 10}, st::kGroup | st::kTabStop},
  {window::kIdOk,     ControlKind::kPushButton, "OK",         {78, 149, 46, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ",      {128, 149, 46, 14}, st::kTabStop},
};

// clang-format on

}  // namespace

// The size 179 x 165 fits the table closely: the right-hand controls end at 94 + 80 = 174 and the
// buttons at 149 + 14 = 163. Only 2 units are left at the bottom, so another row means moving the
// buttons down and raising the height by the same amount.
const window::DialogTemplate kModemSettingsTemplate{kIddModemSettings,
                                                    window::WindowKind::kDialog,
                                                    "モデム・回線の設定",
                                                    179,
                                                    165,
                                                    "System",
                                                    10,
                                                    kModemSettingsControls};

}  // namespace beepline::res
