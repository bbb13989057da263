#include "resources/reservation_resources.h"

#include "resources/images/images.h"
#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

constexpr std::uint32_t kEditStyle = st::kTabStop | st::kBorder;

// clang-format off

// Hour and minute side by side under their label, the two switches below;
// the watch beside the buttons at the right.
constexpr ControlTemplate kReserveSettingsControls[] = {
  {kIdStatic,           ControlKind::kStatic,     "発信時刻(24h)", {10, 8, 60, 8}},
  {kIdcReserveHour,     ControlKind::kEdit,       "",             {10, 19, 22, 12}, kEditStyle | st::kGroup},
  {kIdStatic,           ControlKind::kStatic,     "：",           {34, 21, 8, 8}},
  {kIdcReserveMinute,   ControlKind::kEdit,       "",             {44, 19, 22, 12}, kEditStyle},
  {kIdcReserveAppEnd,   ControlKind::kAutoCheck,  "送信後終了",   {10, 37, 64, 10}, st::kTabStop},
  {kIdcReserveSaveTime, ControlKind::kAutoCheck,  "発信時刻保存", {10, 49, 64, 10}, st::kTabStop},
  {window::kIdOk,       ControlKind::kPushButton, "OK",           {106, 7, 44, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel,   ControlKind::kPushButton, "ｷｬﾝｾﾙ",        {106, 25, 44, 14}, st::kTabStop},
  {kIdStatic,           ControlKind::kIcon,       "",             {116, 42, 20, 20}, st::kNone, Align::kLeft, kImageWatch},
};

// The caution: the warning over two lines, the switch below, OK at the right.
constexpr ControlTemplate kReserveCautionControls[] = {
  {kIdStatic,         ControlKind::kStatic,     "発信時、ポケットベルセンターが話し中の場合、送信処理が終了してもメッセージが送られません。\n重要なメッセージは予約発信機能の使用を避けて下さい。",
                                                                           {10, 8, 200, 42}},
  {kIdcCautionNoMore, ControlKind::kAutoCheck,  "次回からこのメッセージを表示しない", {10, 56, 150, 10}, st::kGroup | st::kTabStop},
  {window::kIdOk,     ControlKind::kPushButton, "OK",                      {166, 54, 44, 14}, st::kDefault | st::kTabStop | st::kGroup},
};

// The waiting window: the reserved time and Cancel on one line.
constexpr ControlTemplate kReserveWaitControls[] = {
  {kIdcReserveWaitTime, ControlKind::kStatic,     "",      {2, 3, 36, 8}, st::kNone, Align::kCenter},
  {window::kIdCancel,   ControlKind::kPushButton, "ｷｬﾝｾﾙ", {40, 1, 34, 11}, st::kDefault | st::kTabStop | st::kGroup},
};

// clang-format on

}  // namespace

const window::DialogTemplate kReserveSettingsTemplate{
    kIddReserveSettings,     window::WindowKind::kDialog, "予約送信設定", 158, 66, "System", 10,
    kReserveSettingsControls};

const window::DialogTemplate kReserveCautionTemplate{
    kIddReserveCaution,     window::WindowKind::kDialog, "注　意", 220, 74, "System", 10,
    kReserveCautionControls};

// Its own top-level window at 5,5 from the screen's corner: the main window
// is minimised while it waits.
const window::DialogTemplate kReserveWaitTemplate{
    kIddReserveWait,     window::WindowKind::kPopup, "発信予約中", 76, 13, "System", 10,
    kReserveWaitControls};

}  // namespace beepline::res
