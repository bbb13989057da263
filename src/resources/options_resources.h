// The options dialog (template 134): ids and template.
#pragma once

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddOptions = 134;
inline constexpr int kIdcOptionReservation = 171;  // "予約発信機能の使用"
inline constexpr int kIdcOptionExpansion = 186;  // "定型文ｶｽﾀﾏｲｽﾞ機能の使用"
inline constexpr int kIdcOptionLogName = 192;    // "LOGに名前を記録"

extern const window::DialogTemplate kOptionsTemplate;

}  // namespace beepline::res
