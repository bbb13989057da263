// What a test reads of windows beyond what the program itself asks of the
// layer: whether a control shows, takes input or is checked in its group,
// and whether the frame is an icon.
#pragma once

#include <cstddef>

#include "platform/window/backend.h"
#include "platform/window/frame_window.h"
#include "platform/window/radio_group.h"
#include "platform/window/window.h"

namespace beepline::test {

// True when control id exists and is shown.
inline bool IsVisible(const window::Window& w, int id) {
  const window::ControlState* c = w.FindControl(id);
  return c && c->visible;
}

// True when control id exists and takes input.
inline bool IsEnabled(const window::Window& w, int id) {
  const window::ControlState* c = w.FindControl(id);
  return c && c->enabled;
}

// The id of the first checked radio of group, or 0 when none is.
inline int CheckedRadio(const window::Window& w, window::RadioGroup group) {
  const int index = window::CheckedRadioIndex(w, group);
  return index < 0 ? 0 : group[static_cast<std::size_t>(index)];
}

// True while the frame is an icon on the desktop.
inline bool IsMinimized(const window::FrameWindow& frame) {
  return window::CurrentBackend().IsFrameMinimized(frame);
}

}  // namespace beepline::test
