/*
 * Describes the dialog for ten editable phrases as constant data, in rows that the template at the
 * end joins to an id, caption, size and font. The edit ids must stay consecutive, because phrase k
 * is looked up as 175 + k; the labels run alongside as 21 + k. For k = 5 that is edit 180, at the
 * top of the right column, beside 定型文26.
 */
#include "resources/phrase_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// The first edit adds st::kGroup and the next row with that flag is the reset button, so the ten
// edits form one group apart from OK and Cancel.
constexpr std::uint32_t kEditStyle = st::kTabStop | st::kBorder;

// clang-format off

// Two columns of five phrases in one frame, each edit with its code's label
// to the left; the buttons below.
constexpr ControlTemplate kPhrasesControls[] = {
  {window::kIdOk,     ControlKind::kPushButton, "OK",     {90, 80, 50, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ",  {145, 80, 50, 14}, st::kTabStop},
  {kIdStatic,         ControlKind::kGreyFrame,  "",       {5, 5, 190, 74}},
  {175, ControlKind::kEdit, "", {50, 10, 45, 12}, kEditStyle | st::kGroup},
  {176, ControlKind::kEdit, "", {50, 23, 45, 12}, kEditStyle},
  {177, ControlKind::kEdit, "", {50, 36, 45, 12}, kEditStyle},
  {178, ControlKind::kEdit, "", {50, 49, 45, 12}, kEditStyle},
  {179, ControlKind::kEdit, "", {50, 62, 45, 12}, kEditStyle},
  {180, ControlKind::kEdit, "", {145, 10, 45, 12}, kEditStyle},
  {181, ControlKind::kEdit, "", {145, 23, 45, 12}, kEditStyle},
  {182, ControlKind::kEdit, "", {145, 36, 45, 12}, kEditStyle},
  {183, ControlKind::kEdit, "", {145, 49, 45, 12}, kEditStyle},
  {184, ControlKind::kEdit, "", {145, 62, 45, 12}, kEditStyle},
  {kIdStatic, ControlKind::kStatic, "定型文21", {10, 12, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文22", {10, 25, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文23", {10, 38, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文24", {10, 51, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文25", {10, 64, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文26", {105, 12, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文27", {105, 25, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文28", {105, 38, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文29", {105, 51, 35, 8}},
  {kIdStatic, ControlKind::kStatic, "定型文30", {105, 64, 35, 8}},
  {kIdcPhraseReset, ControlKind::kPushButton, "初期値", {5, 80, 49, 14}, st::kTabStop | st::kGroup},
};

// clang-format on

}  // namespace

// The frame ends at x = 195 of 199 and the buttons at y = 94 of 98. One more line of phrases, at
// the 13-unit step, would need a taller frame, lower buttons and a larger height here.
const window::DialogTemplate kPhrasesTemplate{
    kIddPhrases,     window::WindowKind::kDialog, "定型文カスタマイズ", 199, 98, "System", 10,
    kPhrasesControls};

}  // namespace beepline::res
