// The classic look of the program: the Windows style of Qt, light grey
// windows, white edits, black text, IPAGothic.
#pragma once

#include <QPalette>

namespace beepline::qt {

// The palette of every window: light grey (192, 192, 192) faces, white
// edit and list backgrounds, black text, navy selection.
QPalette ClassicPalette();

// Sets style, palette and font of the whole application. Safe to call more
// than once; only the first call changes anything.
void ApplyClassicLook();

}  // namespace beepline::qt
