/*
 * Describes the user-defined message editor as constant data: rows for the controls, then a
 * template with the id, caption, size and font. Both lists take the same rectangle and the Tele
 * Message one starts hidden, so code that switches the carrier must hide one list as it shows the
 * other. The 編集 button starts disabled and stays so until code enables it.
 */
#include "resources/user_messages_resources.h"

#include "resources/images/images.h"
#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// Without st::kSorted the rows keep the order they are added in. st::kNoIntegralHeight keeps each
// list at its full 75 units instead of shrinking it to whole rows, so it ends at y = 94, just
// above the frame at 96.
constexpr std::uint32_t kListStyle = st::kTabStop | st::kBorder | st::kNoIntegralHeight;

// clang-format off

// The two lists lie on top of each other; the carrier radios choose which
// one shows. Below them the row being edited, at the right the buttons and
// the pencil icon.
constexpr ControlTemplate kUserMessagesControls[] = {
  {kIdcUserNttRadio,  ControlKind::kAutoRadio, "NTT DoCoMo",   {10, 7, 55, 8}, st::kGroup | st::kTabStop},
  {kIdcUserTeleRadio, ControlKind::kAutoRadio, "Tele Message", {70, 7, 70, 8}},
  {kIdcUserNttList,   ControlKind::kListBox,   "",             {5, 19, 140, 75}, kListStyle | st::kGroup},
  {kIdcUserTeleList,  ControlKind::kListBox,   "",             {5, 19, 140, 75}, kListStyle | st::kHidden},
  {kIdStatic,         ControlKind::kGreyFrame, "",             {5, 96, 140, 31}},
  {kIdcUserLabel,     ControlKind::kStatic,    "",             {10, 100, 60, 8}},
  {kIdcUserEdit,      ControlKind::kEdit,      "",             {15, 111, 100, 12}, st::kTabStop | st::kBorder},
  {window::kIdOk,     ControlKind::kPushButton, "OK",          {150, 25, 50, 14}, st::kTabStop | st::kGroup},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ",       {150, 41, 50, 14}, st::kTabStop},
  {kIdcUserApply,     ControlKind::kPushButton, "編集",        {150, 57, 50, 14}, st::kDefault | st::kTabStop | st::kDisabled},
  {kIdcUserIcon,      ControlKind::kIcon,      "",             {165, 78, 18, 20}, st::kNone, Align::kLeft, kImageUserMessages},
};

// clang-format on

}  // namespace

// The wording follows a label padded to 12 bytes, so the columns line up only in a fixed-pitch
// font such as this one.
const window::DialogTemplate kUserMessagesTemplate{kIddUserMessages,
                                                   window::WindowKind::kDialog,
                                                   "ユーザー定義伝言文設定",
                                                   205,
                                                   130,
                                                   "Terminal",
                                                   10,
                                                   kUserMessagesControls};

}  // namespace beepline::res
