#include "resources/queue_list_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The jobs in one list under the names of its columns, the two buttons for
// the selected job and the close button below; a note at the left when the
// queue cannot be read. The header's blanks line up with the rows' columns
// (the font's half-width characters are all of one width).
constexpr ControlTemplate kQueueListControls[] = {
  {kIdcQueueHeader, ControlKind::kStatic,     "状態       番号/名前            ﾒｯｾｰｼﾞ                   回数  次回   結果",
                                                                       {5, 4, 340, 8}},
  {kIdcQueueJobs,   ControlKind::kListBox,    "",                     {5, 14, 340, 90},   st::kGroup | st::kTabStop | st::kBorder | st::kNoIntegralHeight},
  {kIdcQueueNote,   ControlKind::kStatic,     "",                     {5, 112, 150, 8}},
  {kIdcQueueCancel, ControlKind::kPushButton, "取消(&C)",             {185, 108, 50, 14}, st::kGroup | st::kTabStop},
  {kIdcQueueResend, ControlKind::kPushButton, "再送(&R)",             {240, 108, 50, 14}, st::kTabStop},
  {window::kIdOk,   ControlKind::kPushButton, "閉じる",               {295, 108, 50, 14}, st::kTabStop | st::kDefault},
};

// clang-format on

}  // namespace

const window::DialogTemplate kQueueListTemplate{
    kIddQueueList,     window::WindowKind::kDialog, "送信待ちの一覧", 350, 127, "Terminal", 10,
    kQueueListControls};

}  // namespace beepline::res
