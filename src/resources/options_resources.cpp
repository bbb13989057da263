#include "resources/options_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The three switches one below the other in a frame at the left, OK above
// Cancel at the right.
constexpr ControlTemplate kOptionsControls[] = {
  {kIdStatic,             ControlKind::kGroupBox,   "",                       {5, 3, 118, 47}},
  {kIdcOptionReservation, ControlKind::kAutoCheck,  "予約発信機能の使用",     {11, 13, 108, 10}, st::kGroup | st::kTabStop},
  {kIdcOptionExpansion,   ControlKind::kAutoCheck,  "定型文ｶｽﾀﾏｲｽﾞ機能の使用", {11, 24, 108, 10}, st::kTabStop},
  {kIdcOptionLogName,     ControlKind::kAutoCheck,  "LOGに名前を記録",        {11, 35, 108, 10}, st::kTabStop},
  {window::kIdOk,         ControlKind::kPushButton, "OK",                     {130, 7, 46, 14}, st::kDefault | st::kTabStop | st::kGroup},
  {window::kIdCancel,     ControlKind::kPushButton, "Cancel",                 {130, 25, 46, 14}, st::kTabStop},
};

// clang-format on

}  // namespace

const window::DialogTemplate kOptionsTemplate{
    kIddOptions, window::WindowKind::kDialog, "Option", 182, 55, "System", 10, kOptionsControls};

}  // namespace beepline::res
