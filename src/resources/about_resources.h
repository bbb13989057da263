// The about box (template 100): its ids, its timer and its template.
#pragma once

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddAbout = 100;
inline constexpr int kIdcAboutPager0 = 131;  // the four stacked animation icons
inline constexpr int kIdcAboutPager1 = 132;
inline constexpr int kIdcAboutPager2 = 133;
inline constexpr int kIdcAboutPager3 = 134;

// The animation's step.
inline constexpr int kTimerAbout = 2;

extern const window::DialogTemplate kAboutTemplate;

}  // namespace beepline::res
