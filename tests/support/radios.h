// The checked radio of a group by its id, for assertions against the radio
// a test expects.
#pragma once

#include "platform/window/radio_group.h"

namespace beepline::test {

// The id of the first checked radio of group, or 0 when none is.
inline int CheckedRadio(const window::Window& w, window::RadioGroup group) {
  const int index = window::CheckedRadioIndex(w, group);
  return index < 0 ? 0 : group[static_cast<std::size_t>(index)];
}

}  // namespace beepline::test
