// Pictures by id (icons, toolbar images) as XPM data.
#pragma once

namespace beepline::window {

using Xpm = const char* const*;

// The resources register their pictures at start-up; backends look them up.
void RegisterImage(int id, Xpm xpm);
Xpm FindImage(int id);

}  // namespace beepline::window
