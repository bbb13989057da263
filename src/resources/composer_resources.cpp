/*
 * Describes the composer form as one table that holds the controls of both carriers at once. The
 * fixed-message lists kIdcNttFixed and kIdcTeleFixed lie on the same spot, and so do the five
 * group radios and the two mode radios. The Tele Message set starts with kHidden, so the form
 * opens with the NTT set, and a change of carrier has to hide one set and show the other. A radio
 * group runs from its kGroup control to the next kGroup, which is why the phone book button and
 * the recipient label carry that style too. The radio arrays in composer_resources.h repeat the
 * order of this table, so the two must change together.
 */
#include "resources/composer_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The composer form, in tab order.
constexpr ControlTemplate kFormControls[] = {
  {kIdStatic,  ControlKind::kGreyFrame, "",            {5, 5, 195, 52}},
  {kIdStatic,  ControlKind::kStatic, "ﾎﾟｹﾍﾞﾙ番号",      {11, 9, 50, 8},   st::kGroup},
  {kIdcNumber, ControlKind::kEdit, "",                 {11, 19, 125, 12}, st::kTabStop | st::kBorder},
  {kIdcClock,  ControlKind::kStatic, "",               {95, 9, 40, 8},   st::kGroup, Align::kRight},
  {kIdcSend,   ControlKind::kPushButton, "送信",       {141, 9, 50, 14},  st::kTabStop},
  {kIdcReserve, ControlKind::kPushButton, "予約...",   {141, 24, 50, 14}, st::kTabStop},
  {kIdStatic,  ControlKind::kStatic, "ﾒｯｾｰｼﾞﾀｲﾌﾟ",     {11, 34, 52, 8}},
  {kIdcNttRadio,  ControlKind::kAutoRadio, "NTT DoCoMo",   {11, 44, 58, 10}, st::kGroup | st::kTabStop},
  {kIdcTeleRadio, ControlKind::kAutoRadio, "Tele Message", {75, 44, 60, 10}},
  {kIdcPhoneBook, ControlKind::kPushButton, "電話帳...",   {141, 39, 50, 14}, st::kGroup | st::kTabStop},
  {kIdStatic,  ControlKind::kGreyFrame, "",            {5, 59, 195, 80}},
  {kIdStatic,  ControlKind::kStatic, "ﾒｯｾｰｼﾞ欄",       {11, 68, 40, 8}},
  {kIdcNumeric, ControlKind::kAutoCheck, "数字",       {61, 68, 34, 8},   st::kTabStop},
  {kIdcMessage, ControlKind::kEdit, "",                {11, 79, 185, 12}, st::kTabStop | st::kBorder},
  {kIdcClear,  ControlKind::kPushButton, "ｸﾘｱ",        {115, 62, 25, 14}, st::kTabStop},
  {kIdcTest,   ControlKind::kPushButton, "ﾃｽﾄ",        {140, 62, 25, 14}, st::kTabStop},
  {kIdcSavedList, ControlKind::kPushButton, "ﾘｽﾄ...",  {165, 62, 25, 14}, st::kTabStop},
  {kIdStatic,  ControlKind::kGroupBox, "定型伝言文",    {11, 94, 185, 40}},
  {kIdcNttFixed, ControlKind::kComboList, "",          {16, 107, 121, 83}, st::kTabStop},
  {kIdcAddFixed, ControlKind::kPushButton, "追加",     {141, 105, 50, 14}, st::kTabStop},
  {kIdcGroupBusiness, ControlKind::kAutoRadio, "ﾋﾞｼﾞﾈｽ",     {15, 122, 35, 10}, st::kGroup},
  {kIdcGroupPersonal, ControlKind::kAutoRadio, "ﾊﾟｰｿﾅﾙ",     {53, 122, 36, 10}},
  {kIdcGroupFace, ControlKind::kAutoRadio, "顔",             {91, 122, 22, 10}},
  {kIdcGroupIllustration, ControlKind::kAutoRadio, "ｲﾗｽﾄ",   {115, 122, 29, 10}},
  {kIdcGroupNone, ControlKind::kAutoRadio, "ｸﾞﾙｰﾌﾟﾅｼ",       {145, 122, 45, 10}},
  {kIdcTeleNormal, ControlKind::kAutoRadio, "通常",          {15, 122, 30, 10}, st::kHidden | st::kGroup},
  {kIdcTeleExpanded, ControlKind::kAutoRadio, "拡大",        {50, 122, 30, 10}, st::kHidden},
  {kIdcRecipient, ControlKind::kStatic, "",            {5, 142, 135, 8},  st::kGroup},
  {kIdcCounter, ControlKind::kStatic, "",              {145, 142, 50, 8}, st::kNone, Align::kRight},
  {kIdcTeleFixed, ControlKind::kComboList, "",         {16, 107, 121, 88}, st::kHidden | st::kTabStop},
};

// clang-format on

}  // namespace

// The child form has no caption. Its size 208 x 154 holds the frames, which end at 5 + 195 = 200,
// and the bottom labels, which end at 142 + 8 = 150; a new row below them needs a larger height.
const window::DialogTemplate kFormTemplate{
    kIddForm, window::WindowKind::kChildForm, "", 208, 154, "System", 10, kFormControls};

}  // namespace beepline::res
