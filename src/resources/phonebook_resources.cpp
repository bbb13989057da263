#include "resources/phonebook_resources.h"

#include "resources/images/images.h"
#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The editor. At the top the entries, as wide as one 45-byte entry in the
// fixed-pitch font; below them the two fields, the carrier with its group
// or mode radios in a group box (the group radios and the mode radios share
// their place), and the buttons at the right. The tab order starts at the
// name, where a new entry begins, and ends at the list.
constexpr ControlTemplate kPhoneBookControls[] = {
  {kIdStatic,      ControlKind::kStatic, "名前",       {5, 78, 44, 8}, st::kGroup},
  {kIdcBookName,   ControlKind::kEdit, "",             {50, 76, 90, 12}, st::kTabStop | st::kBorder},
  {kIdStatic,      ControlKind::kStatic, "ﾎﾟｹﾍﾞﾙ番号",  {5, 93, 44, 8}},
  {kIdcBookNumber, ControlKind::kEdit, "",             {50, 91, 90, 12}, st::kTabStop | st::kBorder},
  {kIdStatic,      ControlKind::kGroupBox, "ﾒｯｾｰｼﾞﾀｲﾌﾟ", {5, 105, 136, 44}},
  {kIdcBookNtt,    ControlKind::kAutoRadio, "NTT DoCoMo",   {11, 116, 60, 10}, st::kGroup | st::kTabStop},
  {kIdcBookTele,   ControlKind::kAutoRadio, "Tele Message", {72, 116, 64, 10}},
  {kIdcBookBusiness,     ControlKind::kAutoRadio, "ﾋﾞｼﾞﾈｽ",   {11, 128, 38, 10}, st::kGroup | st::kTabStop},
  {kIdcBookPersonal,     ControlKind::kAutoRadio, "ﾊﾟｰｿﾅﾙ",   {53, 128, 38, 10}},
  {kIdcBookFace,         ControlKind::kAutoRadio, "顔文字",    {95, 128, 38, 10}},
  {kIdcBookIllustration, ControlKind::kAutoRadio, "ｲﾗｽﾄ",     {11, 138, 38, 10}},
  {kIdcBookNoGroup,      ControlKind::kAutoRadio, "ｸﾞﾙｰﾌﾟﾅｼ", {53, 138, 50, 10}},
  {kIdcBookNormal,   ControlKind::kAutoRadio, "通常", {11, 128, 38, 10}, st::kGroup | st::kTabStop | st::kHidden},
  {kIdcBookExpanded, ControlKind::kAutoRadio, "拡大", {53, 128, 38, 10}, st::kHidden},
  {kIdcBookAdd,    ControlKind::kPushButton, "追加", {146, 75, 48, 14}, st::kGroup | st::kTabStop | st::kDefault},
  {kIdcBookDelete, ControlKind::kPushButton, "削除", {146, 91, 48, 14}, st::kTabStop},
  {kIdcBookStore,  ControlKind::kPushButton, "戻る", {146, 135, 48, 14}, st::kTabStop},
  {kIdcBookEntries, ControlKind::kListBox, "",       {5, 5, 189, 68}, st::kGroup | st::kTabStop | st::kSorted | st::kBorder},
};

// The picker: the entries at the left, OK and Cancel at the right with the
// book below them, whose two pictures take turns at the same place.
constexpr ControlTemplate kPickerControls[] = {
  {kIdStatic,         ControlKind::kStatic, "電話帳", {5, 5, 40, 8}},
  {kIdcPickerEntries, ControlKind::kListBox, "",     {5, 15, 195, 90}, st::kGroup | st::kTabStop | st::kSorted | st::kBorder},
  {window::kIdOk,     ControlKind::kPushButton, "OK",    {205, 15, 50, 14}, st::kGroup | st::kTabStop | st::kDefault},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ", {205, 31, 50, 14}, st::kTabStop},
  {kIdcPickerOpenBook,   ControlKind::kIcon, "", {221, 60, 20, 20}, st::kNone, Align::kLeft, kImageOpenBook},
  {kIdcPickerClosedBook, ControlKind::kIcon, "", {221, 60, 20, 20}, st::kNone, Align::kLeft, kImageClosedBook},
};

// clang-format on

}  // namespace

const window::DialogTemplate kPhoneBookTemplate{
    kIddPhoneBook,     window::WindowKind::kDialog, "電話帳の設定", 199, 153, "Terminal", 10,
    kPhoneBookControls};

const window::DialogTemplate kPhoneBookPickerTemplate{
    kIddPhoneBookPicker, window::WindowKind::kDialog, "電話帳参照", 259, 108, "Terminal", 10,
    kPickerControls};

}  // namespace beepline::res
