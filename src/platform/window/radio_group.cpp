/*
 * Turns a value into check marks and back by walking the span of ids, where an id's position is
 * its value.
 */
#include "platform/window/radio_group.h"

#include <cstddef>

namespace beepline::window {

void CheckRadioAt(Window& window, RadioGroup group, int index) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    // In a group of three, index 2 sets 0, 0, 1; index -1 matches no position.
    window.SetCheck(group[i], static_cast<int>(i) == index ? 1 : 0);
  }
}

int CheckedRadioIndex(const Window& window, RadioGroup group) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (window.GetCheck(group[i])) return static_cast<int>(i);
  }
  return -1;
}

int RadioIndex(RadioGroup group, int id) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i] == id) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace beepline::window
