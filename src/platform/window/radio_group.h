// Radio groups as the dialogs address them: by the value a radio stands for.
#pragma once

#include <span>

#include "platform/window/window.h"

namespace beepline::window {

// The radios of one group in the order of the values they stand for (a
// port number, a message group, a carrier), so that a value is the index
// of its radio. The ids need not be one range: radios of another group may
// lie between them, and those are never touched.
using RadioGroup = std::span<const int>;

// Checks the radio at index and clears the others of the group; an index
// outside the group (a value from the file that no radio stands for)
// clears them all.
void CheckRadioAt(Window& window, RadioGroup group, int index);

// The index of the first checked radio of the group, or -1 when none is.
int CheckedRadioIndex(const Window& window, RadioGroup group);

// The index of radio id in the group (the value of a radio clicked), or -1
// when it is not one of the group.
int RadioIndex(RadioGroup group, int id);

}  // namespace beepline::window
