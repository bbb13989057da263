#include "resources/modem_settings_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

constexpr std::uint32_t kEditStyle = st::kTabStop | st::kBorder | st::kGroup;

// clang-format off

// The port and the dialling method at the top, the prefix command and the
// outside line below them, the two carriers' waits side by side, then the
// non-split switch and the buttons. Each radio group and each edit starts a
// tab group of its own.
constexpr ControlTemplate kModemSettingsControls[] = {
  {kIdStatic,     ControlKind::kGroupBox,  "COM ﾎﾟｰﾄ", {5, 3, 84, 38}},
  {kIdcModemCom1, ControlKind::kAutoRadio, "COM1",     {12, 14, 32, 10}, st::kGroup | st::kTabStop},
  {kIdcModemCom2, ControlKind::kAutoRadio, "COM2",     {50, 14, 32, 10}},
  {kIdcModemCom3, ControlKind::kAutoRadio, "COM3",     {12, 27, 32, 10}},
  {kIdcModemCom4, ControlKind::kAutoRadio, "COM4",     {50, 27, 32, 10}},
  {kIdStatic,      ControlKind::kGroupBox,  "電話回線", {94, 3, 80, 38}, st::kGroup},
  {kIdcModemPulse, ControlKind::kAutoRadio, "ﾊﾟﾙｽ",     {101, 14, 40, 10}, st::kGroup | st::kTabStop},
  {kIdcModemTone,  ControlKind::kAutoRadio, "ﾄｰﾝ",      {101, 27, 40, 10}},
  {kIdStatic,           ControlKind::kStatic, "前値ATｺﾏﾝﾄﾞ", {5, 48, 50, 8}, st::kGroup},
  {kIdcModemExtCommand, ControlKind::kEdit,   "",           {60, 46, 114, 12}, kEditStyle},
  {kIdcModemCkExtension, ControlKind::kAutoCheck, "内線->外線", {5, 62, 60, 10}, st::kGroup | st::kTabStop},
  {kIdcModemExtension,   ControlKind::kEdit,      "",           {15, 74, 80, 12}, kEditStyle | st::kDisabled},
  {kIdStatic,          ControlKind::kGroupBox, "NTT DoCoMo", {5, 89, 84, 31}, st::kGroup},
  {kIdStatic,          ControlKind::kStatic,   "待機時間",   {10, 100, 34, 8}},
  {kIdcModemAlertTime, ControlKind::kEdit,     "",           {46, 98, 24, 10}, kEditStyle},
  {kIdStatic,          ControlKind::kStatic,   "秒",         {73, 100, 10, 8}},
  {kIdStatic,          ControlKind::kStatic,   "切断時間",   {10, 110, 34, 8}},
  {kIdcModemOffTime,   ControlKind::kEdit,     "",           {46, 108, 24, 10}, kEditStyle},
  {kIdStatic,          ControlKind::kStatic,   "秒",         {73, 110, 10, 8}},
  {kIdStatic,           ControlKind::kGroupBox, "Tele Message", {94, 89, 80, 31}},
  {kIdStatic,           ControlKind::kStatic,   "待機時間",     {99, 100, 34, 8}},
  {kIdcModemAlertTime2, ControlKind::kEdit,     "",             {135, 98, 24, 10}, kEditStyle},
  {kIdStatic,           ControlKind::kStatic,   "秒",           {162, 100, 10, 8}},
  {kIdStatic,           ControlKind::kStatic,   "切断時間",     {99, 110, 34, 8}},
  {kIdcModemOffTime2,   ControlKind::kEdit,     "",             {135, 108, 24, 10}, kEditStyle},
  {kIdStatic,           ControlKind::kStatic,   "秒",           {162, 110, 10, 8}},
  {kIdcModemNonSplit, ControlKind::kAutoCheck,  "非分割送信", {5, 124, 60, 10}, st::kGroup | st::kTabStop},
  {window::kIdOk,     ControlKind::kPushButton, "OK",         {78, 121, 46, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ",      {128, 121, 46, 14}, st::kTabStop},
};

// clang-format on

}  // namespace

const window::DialogTemplate kModemSettingsTemplate{kIddModemSettings,
                                                    window::WindowKind::kDialog,
                                                    "モデム・回線の設定",
                                                    179,
                                                    137,
                                                    "System",
                                                    10,
                                                    kModemSettingsControls};

}  // namespace beepline::res
