/*
 * Describes the pager service settings dialog as constant data: one row per control, gathered by a
 * template that adds the id, caption, size and font. The rows give only the starting look, with no
 * radio checked and the edits empty. Row order matters: st::kGroup on the first region radio opens
 * a group that lasts until the next row with that flag, the command frame, so the four radios
 * exclude each other.
 */
#include "resources/pager_settings_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// Sets no length limit: the 4 bytes of a command and the 5 of the end string are separate
// constants in the header.
constexpr std::uint32_t kEditStyle = st::kTabStop | st::kBorder;

// clang-format off

// In resource order: the Tele Message frame with its region radios and the
// command edits, the free-word end string and the "?" switch, the buttons,
// and last the NTT DoCoMo switch at the top.
constexpr ControlTemplate kPagerSettingsControls[] = {
  {kIdStatic,         ControlKind::kGroupBox,  "NTT DoCoMo",   {5, 5, 145, 30}},
  {kIdStatic,         ControlKind::kGroupBox,  "Tele Message", {5, 40, 145, 100}},
  {kIdcPagerTokyo,    ControlKind::kAutoRadio, "東京",         {10, 50, 45, 8}, st::kGroup | st::kTabStop},
  {kIdcPagerChubu,    ControlKind::kAutoRadio, "中部",         {10, 61, 45, 8}},
  {kIdcPagerKansai,   ControlKind::kAutoRadio, "関西",         {10, 72, 45, 8}},
  {kIdcPagerOther,    ControlKind::kAutoRadio, "その他",       {10, 83, 45, 8}},
  {kIdStatic,         ControlKind::kGroupBox,  "ｺﾏﾝﾄﾞ",        {60, 45, 85, 55}, st::kGroup},
  {kIdStatic,         ControlKind::kStatic,    "ﾌﾘｰﾜｰﾄﾞ",      {65, 58, 35, 8}},
  {kIdStatic,         ControlKind::kStatic,    "定型伝言",     {65, 71, 35, 8}},
  {kIdStatic,         ControlKind::kStatic,    "終  了",       {65, 84, 35, 8}},
  {kIdcPagerFreeWord, ControlKind::kEdit,      "",             {105, 55, 35, 12}, kEditStyle},
  {kIdcPagerTeikei,   ControlKind::kEdit,      "",             {105, 69, 35, 12}, kEditStyle},
  {kIdcPagerMsgEnd,   ControlKind::kEdit,      "",             {105, 83, 35, 12}, kEditStyle},
  {kIdcPagerCustom,   ControlKind::kPushButton, "ｶｽﾀﾑ",         {12, 95, 38, 12}, st::kTabStop},
  {kIdStatic,         ControlKind::kStatic,    "ﾌﾘｰﾜｰﾄﾞ終了文字", {15, 113, 60, 8}},
  {kIdcPagerFreeEnd,  ControlKind::kEdit,      "",             {80, 110, 40, 12}, kEditStyle},
  {kIdcPagerQuestion, ControlKind::kAutoCheck, "「?」をフリーワード優先", {15, 125, 120, 8}, st::kTabStop},
  {window::kIdOk,     ControlKind::kPushButton, "OK",           {45, 145, 50, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ",        {100, 145, 50, 14}, st::kTabStop},
  {kIdcPagerNttFirst, ControlKind::kAutoCheck, "最初の「*」を付加しない", {10, 18, 130, 10}, st::kTabStop},
};

// clang-format on

}  // namespace

// The size has to hold the rows: the frames and Cancel end at x = 150 of 157, the buttons at y =
// 145 + 14 = 159 of 163. The extern declaration in the header gives this const object external
// linkage.
const window::DialogTemplate kPagerSettingsTemplate{
    kIddPagerSettings,     window::WindowKind::kDialog, "ポケベルの設定", 157, 163, "System", 10,
    kPagerSettingsControls};

}  // namespace beepline::res
