// The names the template files of resources/ write their controls with.
#pragma once

#include "platform/window/dialog_template.h"

namespace beepline::res::template_names {

// A control row reads {id, ControlKind::kStatic, "text", {x, y, w, h},
// st::kGroup | st::kTabStop, Align::kRight, image}.
using window::Align;
using window::ControlKind;
using window::ControlTemplate;
using window::kIdStatic;
namespace st = window;

}  // namespace beepline::res::template_names
