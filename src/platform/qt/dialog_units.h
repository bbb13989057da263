// Dialog units to pixels, by the rule of the original window system.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::qt {

// The horizontal and vertical dialog base units of a font: a quarter of the
// average character width and an eighth of the character height make one
// dialog unit.
struct BaseUnits {
  int x = 0;  // (width of "A..Za..z" / 26 + 1) / 2
  int y = 0;  // the font height
};

BaseUnits DialogBaseUnits(const QFont& font);

// value * numerator / denominator, rounded to the nearest whole number
// (halves away from zero), as the window system scales dialog units.
int MulDiv(int value, int numerator, int denominator);

// A template rectangle in pixels: x and width * base x / 4, y and height *
// base y / 8, each scaled on its own.
QRect DialogToPixels(const window::Rect& rect, BaseUnits units);
QSize DialogToPixels(int width, int height, BaseUnits units);

// The font of a template. "System" and "Terminal" are both IPAGothic, whose
// half-width glyphs are exactly half a full-width one, so padded columns
// line up as they did; any other name is asked of fontconfig as it is.
QFont TemplateFont(std::string_view fontName, int pointSize);

}  // namespace beepline::qt
