#include "platform/qt/control_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/window/images.h"

namespace beepline::qt {

using window::ControlKind;
using window::ControlState;

namespace {

// A static text control: the text drawn at the top of its rectangle,
// wrapped at word breaks and clipped, with the original mnemonic rule
// ("&&" shows one "&", "&x" underlines x) whether or not a buddy exists.
class StaticText : public QLabel {
 public:
  StaticText(QWidget* parent, Qt::Alignment align) : QLabel(parent), m_align(align) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    style()->drawItemText(
        &painter, rect(),
        static_cast<int>(m_align | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextWordWrap),
        palette(), isEnabled(), text(), QPalette::WindowText);
  }

 private:
  Qt::Alignment m_align;
};

// The one-pixel rule: a line in the text colour.
class RuleLine : public QWidget {
 public:
  explicit RuleLine(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
  }
};

// The rows of a list box as high as its font, as in the original list
// boxes: a row is 8 dialog units.
class RowHeightDelegate : public QStyledItemDelegate {
 public:
  RowHeightDelegate(int rowHeight, QObject* parent)
      : QStyledItemDelegate(parent), m_rowHeight(rowHeight) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight};
  }

 private:
  int m_rowHeight;
};

Qt::Alignment ToQt(window::Align align) {
  switch (align) {
    case window::Align::kCenter:
      return Qt::AlignHCenter;
    case window::Align::kRight:
      return Qt::AlignRight;
    case window::Align::kLeft:
      break;
  }
  return Qt::AlignLeft;
}

bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatic:
    case ControlKind::kGreyFrame:
    case ControlKind::kHorizontalRule:
    case ControlKind::kGroupBox:
    case ControlKind::kIcon:
      return false;
    default:
      return true;
  }
}

}  // namespace

QWidget* MakeControlWidget(const ControlState& control, QWidget& top, const BaseUnits& units,
                           window::WindowKind kind) {
  const window::ControlTemplate& tmpl = *control.source;
  QRect rect = DialogToPixels(tmpl.rect, units);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kStatic:
      widget = new StaticText(&top, ToQt(tmpl.align));
      break;
    case ControlKind::kGreyFrame: {
      auto* frame = new QFrame(&top);
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      frame->setLineWidth(1);
      widget = frame;
      break;
    }
    case ControlKind::kHorizontalRule:
      widget = new RuleLine(&top);
      rect.setHeight(1);
      break;
    case ControlKind::kGroupBox:
      widget = new QGroupBox(&top);
      break;
    case ControlKind::kIcon: {
      auto* icon = new QLabel(&top);
      // An icon keeps its own size at the template's position; a picture
      // that is not registered shows nothing.
      if (window::Xpm xpm = window::FindImage(tmpl.image)) {
        const QPixmap pixmap(xpm);
        icon->setPixmap(pixmap);
        rect.setSize(pixmap.size());
      }
      widget = icon;
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(&top);
      edit->setFrame((tmpl.style & window::kBorder) != 0);
      // The original edits had no context menu, and an English one would
      // stand out in this user interface.
      edit->setContextMenuPolicy(Qt::NoContextMenu);
      widget = edit;
      break;
    }
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(&top);
      button->setDefault((tmpl.style & window::kDefault) != 0);
      // Inside a dialog the focused button shows the default frame, as it
      // did; Enter itself is handled by the layer, never by Qt.
      button->setAutoDefault(kind != window::WindowKind::kChildForm);
      widget = button;
      break;
    }
    case ControlKind::kAutoRadio: {
      auto* radio = new QRadioButton(&top);
      // The layer decides checks; a group may have none checked.
      radio->setAutoExclusive(false);
      widget = radio;
      break;
    }
    case ControlKind::kAutoCheck:
      widget = new QCheckBox(&top);
      break;
    case ControlKind::kComboList: {
      auto* combo = new QComboBox(&top);
      combo->setEditable(false);
      // The template's height is that of the dropped list; the closed box
      // is as high as its font makes it.
      const int closed = combo->sizeHint().height();
      const int rowHeight = std::max(1, QFontMetrics(top.font()).height());
      combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / rowHeight));
      rect.setHeight(closed);
      widget = combo;
      break;
    }
    case ControlKind::kListBox: {
      auto* list = new QListWidget(&top);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setUniformItemSizes(true);
      const int rowHeight = std::max(1, units.y);
      list->setItemDelegate(new RowHeightDelegate(rowHeight, list));
      if (!(tmpl.style & window::kNoIntegralHeight)) {
        // The list shrinks to the whole rows that fit in the template's
        // height, so that no row shows in part; only a template that says
        // so keeps its height as it is.
        const int frame = 2 * list->frameWidth();
        const int rows = std::max(1, (rect.height() - frame) / rowHeight);
        rect.setHeight(frame + rows * rowHeight);
      }
      widget = list;
      break;
    }
  }
  widget->setGeometry(rect);
  if (!TakesFocus(control.kind)) {
    widget->setFocusPolicy(Qt::NoFocus);
  } else {
    widget->setFocusPolicy((tmpl.style & window::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  return widget;
}

}  // namespace beepline::qt
