// The widget of one control. Internal to the Qt backend.
#pragma once

#include <QWidget>

#include "platform/qt/dialog_units.h"
#include "platform/window/window.h"

namespace beepline::qt {

// Makes the widget that shows control inside top, at the template's
// rectangle converted with units, with its focus policy: a static text
// drawn with the original mnemonic rule, a one-pixel rule, an icon at its
// own size, a combo box as high as its font with the template's height for
// the dropped list, and so on. A window of kind shows push buttons with the
// default frame on focus unless it is the form. It pushes no state; the
// window view does that and watches the widget's events.
QWidget* MakeControlWidget(const window::ControlState& control, QWidget& top,
                           const BaseUnits& units, window::WindowKind kind);

}  // namespace beepline::qt
