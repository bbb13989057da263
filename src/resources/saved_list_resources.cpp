#include "resources/saved_list_resources.h"

#include "resources/images/images.h"
#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The confirmation: the message and its code, one clipped line each with a
// rule under it, and the two buttons below.
constexpr ControlTemplate kConfirmControls[] = {
  {kIdcConfirmBack,     ControlKind::kPushButton, "戻る", {50, 40, 50, 14}, st::kGroup | st::kTabStop | st::kDefault},
  {kIdcConfirmRegister, ControlKind::kPushButton, "登録", {105, 40, 49, 14}, st::kTabStop},
  {kIdStatic,           ControlKind::kStatic, "ﾒｯｾｰｼﾞ", {5, 10, 25, 8}},
  {kIdStatic,           ControlKind::kStatic, "ｺｰﾄﾞ",   {5, 25, 25, 8}},
  {kIdcConfirmMessage,  ControlKind::kStatic, "",       {40, 10, 150, 8}},
  {kIdcConfirmCode,     ControlKind::kStatic, "",       {40, 25, 150, 8}},
  {kIdStatic,           ControlKind::kHorizontalRule, "", {40, 20, 150, 1}},
  {kIdStatic,           ControlKind::kHorizontalRule, "", {40, 35, 150, 1}},
};

// The saved list: the messages at the left, the buttons at the right with
// the sheet of notes below them.
constexpr ControlTemplate kSavedListControls[] = {
  {window::kIdOk,     ControlKind::kPushButton, "OK",    {145, 5, 50, 14},  st::kGroup | st::kTabStop | st::kDefault},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ", {145, 22, 50, 14}, st::kTabStop},
  {kIdcSavedDelete,   ControlKind::kPushButton, "削除",  {145, 39, 50, 14}, st::kTabStop},
  {kIdcSavedMessages, ControlKind::kListBox, "",         {5, 5, 135, 80},   st::kGroup | st::kTabStop | st::kSorted | st::kBorder | st::kNoIntegralHeight},
  {kIdStatic,         ControlKind::kIcon, "",            {160, 60, 18, 20}, st::kNone, Align::kLeft, kImageNotes},
};

// clang-format on

}  // namespace

const window::DialogTemplate kMessageConfirmTemplate{
    kIddMessageConfirm, window::WindowKind::kDialog, "メッセージ確認", 195, 59, "System", 10,
    kConfirmControls};

const window::DialogTemplate kSavedListTemplate{
    kIddSavedList,     window::WindowKind::kDialog, "メッセージ登録リスト", 199, 88, "Terminal", 10,
    kSavedListControls};

}  // namespace beepline::res
