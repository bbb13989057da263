/*
 * Turns a template's font and measures into a QFont and pixels. DialogBaseUnits measures a font
 * such as TemplateFont returns, and DialogToPixels scales by the result through MulDiv.
 */
#include "platform/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cctype>

namespace beepline::qt {
namespace {

constexpr const char* kProgramFamily = "IPAGothic";

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative char values, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

BaseUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The string has 52 letters, so dividing by 26 gives twice the average width; adding 1 before
  // halving rounds up: 390 pixels give 15, then 8.
  return {(alphabet / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  const long long product = static_cast<long long>(value) * numerator;
  // Division truncates toward zero, so half the denominator is added with the product's sign: 2 *
  // 7 / 4 gives 16 / 4 = 4, and -2 gives -4.
  const long long half = denominator / 2;
  const long long rounded =
      product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(rounded);
}

QRect DialogToPixels(const window::Rect& rect, BaseUnits units) {
  return {MulDiv(rect.x, units.x, 4), MulDiv(rect.y, units.y, 8), MulDiv(rect.width, units.x, 4),
          MulDiv(rect.height, units.y, 8)};
}

QSize DialogToPixels(int width, int height, BaseUnits units) {
  return {MulDiv(width, units.x, 4), MulDiv(height, units.y, 8)};
}

QFont TemplateFont(std::string_view fontName, int pointSize) {
  const bool systemFont = fontName.empty() || SameNameNoCase(fontName, "System") ||
                          SameNameNoCase(fontName, "Terminal");
  QFont font(systemFont
                 ? QString::fromLatin1(kProgramFamily)
                 : QString::fromUtf8(fontName.data(), static_cast<qsizetype>(fontName.size())));
  // Qt accepts only positive point sizes, so zero or less becomes 10.
  font.setPointSize(pointSize > 0 ? pointSize : 10);
  return font;
}

}  // namespace beepline::qt
