// The dialog templates of the program, by resource id.
#pragma once

#include "platform/window/dialog_template.h"

namespace beepline::res {

extern const window::DialogTemplate kAboutTemplate;  // 100
extern const window::DialogTemplate kFormTemplate;   // 101

}  // namespace beepline::res
