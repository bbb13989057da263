// The modifier keys that change what a key press means.
#pragma once

#include <QKeyEvent>

namespace beepline::qt {

// Shift, Ctrl, Alt and Meta as held with key; keypad and other flags left out.
inline Qt::KeyboardModifiers ShortcutModifiers(const QKeyEvent& key) {
  return key.modifiers() &
         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace beepline::qt
