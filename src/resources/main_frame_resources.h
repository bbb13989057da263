// The main frame's menu, accelerators, toolbar and prompts (resource id 2).
#pragma once

#include "platform/window/frame_window.h"

namespace beepline::res {

extern const window::FrameTemplate kMainFrameTemplate;

}  // namespace beepline::res
