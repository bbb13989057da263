/*
 * Describes the about box as a fixed table of controls and exports it as kAboutTemplate. The four
 * pager icons share one rectangle, and only the first lacks kHidden, so the box opens on the
 * silent pager and the animation is a matter of showing one icon and hiding the others. Each icon
 * names its picture by id, so RegisterImages has to run before the box is built. BEEPLINE_VERSION
 * must be a string literal, because the version line joins it to its neighbour at compile time.
 */
#include "resources/about_resources.h"

#include "resources/images/images.h"
#include "resources/template_names.h"
#include "shared/version.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The about box: the animated pager at the left inside a grey frame, five
// lines of text and a rule beside it, OK at the right.
constexpr ControlTemplate kAboutControls[] = {
  {kIdStatic,       ControlKind::kGreyFrame, "", {7, 7, 26, 26}},
  {kIdcAboutPager0, ControlKind::kIcon, "", {10, 10, 20, 20}, st::kNone, Align::kLeft, kImagePagerSilent},
  {kIdcAboutPager1, ControlKind::kIcon, "", {10, 10, 20, 20}, st::kHidden, Align::kLeft, kImagePagerBeep1},
  {kIdcAboutPager2, ControlKind::kIcon, "", {10, 10, 20, 20}, st::kHidden, Align::kLeft, kImagePagerBeep2},
  {kIdcAboutPager3, ControlKind::kIcon, "", {10, 10, 20, 20}, st::kHidden, Align::kLeft, kImagePagerBeep3},
  {kIdStatic, ControlKind::kStatic, "Beepline with Win16 Final",  {40, 7, 128, 8},  st::kNone, Align::kLeft},
  {kIdStatic, ControlKind::kStatic, "Support for Pocket Bell",    {40, 17, 128, 8}, st::kNone, Align::kRight},
  {kIdStatic, ControlKind::kStatic, "NTT DoCoMo && Tele Message", {40, 27, 128, 8}, st::kNone, Align::kCenter},
  {kIdStatic, ControlKind::kStatic, "Application Version " BEEPLINE_VERSION, {40, 37, 128, 8}, st::kNone, Align::kCenter},
  {kIdStatic, ControlKind::kStatic, "Linux Edition (Qt 6)",       {40, 47, 128, 8}, st::kNone, Align::kCenter},
  {kIdStatic, ControlKind::kHorizontalRule, "",                   {40, 58, 128, 1}},
  {window::kIdOk, ControlKind::kPushButton, "OK", {176, 7, 34, 14}, st::kDefault | st::kTabStop | st::kGroup},
};

// clang-format on

}  // namespace

// The size 217 x 66 leaves a margin of 7: OK ends at 176 + 34 = 210 and the rule at 58 + 1 = 59.
const window::DialogTemplate kAboutTemplate{
    kIddAbout,     window::WindowKind::kDialog, "Beepline のﾊﾞｰｼﾞｮﾝ情報", 217, 66, "System", 10,
    kAboutControls};

}  // namespace beepline::res
