#include "platform/qt/look.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyleFactory>

#include "platform/qt/dialog_units.h"

namespace beepline::qt {
namespace {

// Qt's "Windows" style with the habits of the original system that the
// platform theme would otherwise change: buttons of a message box in
// Windows order (Yes before No), mnemonics always underlined, disabled menu
// items that can still be highlighted (so their prompt shows).
class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    switch (hint) {
      case SH_DialogButtonLayout:
        return QDialogButtonBox::WinLayout;
      case SH_UnderlineShortcut:
      case SH_Menu_AllowActiveAndDisabled:
        return 1;
      default:
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
  }
};

}  // namespace

QPalette ClassicPalette() {
  const QColor face(192, 192, 192);
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QColor grey(128, 128, 128);
  QPalette palette(face);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, face);
    palette.setColor(group, QPalette::Button, face);
    palette.setColor(group, QPalette::Base, white);
    palette.setColor(group, QPalette::AlternateBase, white);
    palette.setColor(group, QPalette::Light, white);
    palette.setColor(group, QPalette::Midlight, QColor(223, 223, 223));
    palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
    palette.setColor(group, QPalette::Dark, grey);
    palette.setColor(group, QPalette::Shadow, black);
    palette.setColor(group, QPalette::WindowText, disabled ? grey : black);
    palette.setColor(group, QPalette::Text, disabled ? grey : black);
    palette.setColor(group, QPalette::ButtonText, disabled ? grey : black);
    palette.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(group, QPalette::HighlightedText, white);
    palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(group, QPalette::ToolTipText, black);
  }
  return palette;
}

void ApplyClassicLook() {
  static bool applied = false;
  if (applied) return;
  applied = true;
  QApplication::setStyle(new ClassicStyle);  // the application owns it
  QApplication::setPalette(ClassicPalette());
  QApplication::setFont(TemplateFont("System", 10));
}

}  // namespace beepline::qt
