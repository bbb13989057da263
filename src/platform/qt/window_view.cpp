#include "platform/qt/window_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

#include "platform/qt/frame_view.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_text.h"
#include "platform/window/frame_window.h"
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
  StaticText(QWidget* parent, Qt::Alignment align) : QLabel(parent), align_(align) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    style()->drawItemText(
        &painter, rect(),
        static_cast<int>(align_ | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextWordWrap),
        palette(), isEnabled(), text(), QPalette::WindowText);
  }

 private:
  Qt::Alignment align_;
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

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

Qt::KeyboardModifiers ShortcutModifiers(const QKeyEvent& key) {
  return key.modifiers() &
         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The frame whose client this window is, or null.
window::FrameWindow* HostFrame(const window::Window* window) {
  window::FrameWindow* frame = window::MainFrame();
  return frame && window && frame->Client() == window ? frame : nullptr;
}

}  // namespace

WindowView::WindowView(QtBackend& backend, window::Window& window, QWidget* parent, QObject* owner)
    : QObject(owner), backend_(backend), window_(&window), kind_(window.Template().kind) {
  window.backendView = this;
  Build(parent);
}

WindowView::~WindowView() {
  if (window_ && window_->backendView == this) window_->backendView = nullptr;
  window_ = nullptr;
  delete top_.data();
}

WindowView* WindowView::Of(const window::Window& window) {
  return static_cast<WindowView*>(window.backendView);
}

void WindowView::Build(QWidget* parent) {
  const window::DialogTemplate& tmpl = window_->Template();
  switch (kind_) {
    case window::WindowKind::kDialog:
      // A caption and nothing else: no system menu, no close button, no help.
      top_ = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      break;
    case window::WindowKind::kPopup:
      // Its own top-level window: it must stay on the screen while the main
      // window is minimised.
      top_ = new QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      break;
    case window::WindowKind::kChildForm:
      // Hosted by the frame, or a window of its own when there is none.
      top_ = new QWidget(nullptr);
      top_->setAutoFillBackground(true);
      break;
  }
  const QFont font = TemplateFont(tmpl.fontName, tmpl.fontSize);
  top_->setFont(font);
  top_->setWindowTitle(ToQString(window_->Caption()));
  units_ = DialogBaseUnits(font);
  top_->setFixedSize(DialogToPixels(tmpl.width, tmpl.height, units_));
  top_->installEventFilter(this);

  const auto& controls = window_->Controls();
  widgets_.reserve(controls.size());
  // Created in template order, which makes it the tab order as well.
  for (const ControlState& control : controls) widgets_.push_back(MakeControl(control));
  for (std::size_t i = 0; i < widgets_.size(); ++i) {
    PushAll(i);
    Connect(i);
  }
}

void WindowView::Detach() {
  if (window_ && window_->backendView == this) window_->backendView = nullptr;
  window_ = nullptr;
  if (top_) top_->hide();
  deleteLater();
}

QWidget* WindowView::MakeControl(const ControlState& control) {
  const window::ControlTemplate& tmpl = *control.source;
  QRect rect = DialogToPixels(tmpl.rect, units_);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kStatic:
      widget = new StaticText(top_, ToQt(tmpl.align));
      break;
    case ControlKind::kGreyFrame: {
      auto* frame = new QFrame(top_);
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      frame->setLineWidth(1);
      widget = frame;
      break;
    }
    case ControlKind::kHorizontalRule:
      widget = new RuleLine(top_);
      rect.setHeight(1);
      break;
    case ControlKind::kGroupBox:
      widget = new QGroupBox(top_);
      break;
    case ControlKind::kIcon: {
      auto* icon = new QLabel(top_);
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
      auto* edit = new QLineEdit(top_);
      edit->setFrame((tmpl.style & window::kBorder) != 0);
      edit->setReadOnly((tmpl.style & window::kReadOnly) != 0);
      // The original edits had no context menu, and an English one would
      // stand out in this user interface.
      edit->setContextMenuPolicy(Qt::NoContextMenu);
      widget = edit;
      break;
    }
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(top_);
      button->setDefault((tmpl.style & window::kDefault) != 0);
      // Inside a dialog the focused button shows the default frame, as it
      // did; Enter itself is handled by the layer, never by Qt.
      button->setAutoDefault(kind_ != window::WindowKind::kChildForm);
      widget = button;
      break;
    }
    case ControlKind::kAutoRadio: {
      auto* radio = new QRadioButton(top_);
      // The layer decides checks; a group may have none checked.
      radio->setAutoExclusive(false);
      widget = radio;
      break;
    }
    case ControlKind::kAutoCheck:
      widget = new QCheckBox(top_);
      break;
    case ControlKind::kComboList: {
      auto* combo = new QComboBox(top_);
      combo->setEditable(false);
      // The template's height is that of the dropped list; the closed box
      // is as high as its font makes it.
      const int closed = combo->sizeHint().height();
      const int rowHeight = std::max(1, QFontMetrics(top_->font()).height());
      combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / rowHeight));
      rect.setHeight(closed);
      widget = combo;
      break;
    }
    case ControlKind::kListBox: {
      auto* list = new QListWidget(top_);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setUniformItemSizes(true);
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
  widget->installEventFilter(this);
  return widget;
}

void WindowView::Connect(std::size_t index) {
  QWidget* widget = widgets_[index];
  switch (State(index).kind) {
    case ControlKind::kPushButton:
    case ControlKind::kAutoRadio:
    case ControlKind::kAutoCheck:
      connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this,
              [this, index] { OnClicked(index); });
      break;
    case ControlKind::kEdit: {
      auto* edit = static_cast<QLineEdit*>(widget);
      connect(edit, &QLineEdit::textEdited, this,
              [this, index](const QString& text) { OnEdited(index, text); });
      connect(edit, &QLineEdit::cursorPositionChanged, this,
              [this, index] { OnEditSelection(index); });
      connect(edit, &QLineEdit::selectionChanged, this, [this, index] { OnEditSelection(index); });
      break;
    }
    case ControlKind::kComboList:
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this,
              [this, index](int row) { OnRowChosen(index, row); });
      break;
    case ControlKind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      // A row counts as chosen once it is selected. The current row alone
      // is not enough: a list that gets the focus with no row selected makes
      // its first row current, and the original list box selected nothing then.
      connect(list, &QListWidget::itemSelectionChanged, this, [this, index, list] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        if (!selected.isEmpty()) OnRowChosen(index, list->row(selected.front()));
      });
      connect(list, &QListWidget::itemDoubleClicked, this,
              [this, index, list](QListWidgetItem* item) {
                OnRowDoubleClicked(index, list->row(item));
              });
      break;
    }
    default:
      break;
  }
}

const ControlState& WindowView::State(std::size_t index) const {
  return window_->Controls()[index];
}

int WindowView::IndexOf(int id) const {
  if (!window_) return -1;
  const ControlState* control = window_->FindControl(id);
  if (!control) return -1;
  return static_cast<int>(control - window_->Controls().data());
}

QWidget* WindowView::Control(int id) const {
  const int index = IndexOf(id);
  return index < 0 || !top_ ? nullptr : widgets_[static_cast<std::size_t>(index)];
}

bool WindowView::Live() const { return window_ && top_ && !backend_.IsEndingModal(*window_); }

// ---- the program's state into the widgets ----

void WindowView::PushAll(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = widgets_[index];
  widget->setVisible(state.visible);
  widget->setEnabled(state.enabled);
  PushText(index);
  PushCheck(index);
  PushRows(index);
}

void WindowView::PushText(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = widgets_[index];
  const QString text = ToQString(state.text);
  const QSignalBlocker block(widget);
  switch (state.kind) {
    case ControlKind::kStatic:
      static_cast<QLabel*>(widget)->setText(text);
      break;
    case ControlKind::kGroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(text);
      break;
    case ControlKind::kEdit:
      // Leaves the caret at the end, where the layer puts it.
      static_cast<QLineEdit*>(widget)->setText(text);
      break;
    case ControlKind::kPushButton:
    case ControlKind::kAutoRadio:
    case ControlKind::kAutoCheck:
      static_cast<QAbstractButton*>(widget)->setText(text);
      break;
    default:
      break;  // a combo box shows its selected row; frames and icons have no text
  }
}

void WindowView::PushCheck(std::size_t index) {
  const ControlState& state = State(index);
  if (state.kind != ControlKind::kAutoRadio && state.kind != ControlKind::kAutoCheck) return;
  auto* button = static_cast<QAbstractButton*>(widgets_[index]);
  const QSignalBlocker block(button);
  button->setChecked(state.check != 0);
}

void WindowView::PushRows(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = widgets_[index];
  const QSignalBlocker block(widget);
  if (state.kind == ControlKind::kComboList) {
    auto* combo = static_cast<QComboBox*>(widget);
    combo->clear();
    for (const std::string& row : state.rows) combo->addItem(ToQString(row));
  } else if (state.kind == ControlKind::kListBox) {
    auto* list = static_cast<QListWidget*>(widget);
    list->clear();
    for (const std::string& row : state.rows) list->addItem(ToQString(row));
  } else {
    return;
  }
  PushSelection(index);
}

void WindowView::PushSelection(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = widgets_[index];
  const QSignalBlocker block(widget);
  switch (state.kind) {
    case ControlKind::kComboList:
      static_cast<QComboBox*>(widget)->setCurrentIndex(state.selection);
      break;
    case ControlKind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      list->setCurrentRow(state.selection);
      if (state.selection < 0) list->clearSelection();
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = static_cast<QLineEdit*>(widget);
      const int start = QtPosition(state.text, state.selStart);
      const int end = QtPosition(state.text, state.selEnd);
      if (start == end) {
        edit->setCursorPosition(start);
      } else {
        // The caret ends up at end, as after the original's selection.
        edit->setSelection(start, end - start);
      }
      break;
    }
    default:
      break;
  }
}

void WindowView::PushFocus() {
  QWidget* widget = Control(window_->Focus());
  if (!widget || !widget->isEnabled() || widget->isHidden()) return;
  ++pushing_;
  widget->setFocus(Qt::OtherFocusReason);
  --pushing_;
}

void WindowView::Update(int id, window::Change what) {
  if (!window_ || !top_) return;
  if (what == window::Change::kCaption) {
    top_->setWindowTitle(ToQString(window_->Caption()));
    return;
  }
  const int found = IndexOf(id);
  if (found < 0) return;
  const auto index = static_cast<std::size_t>(found);
  QWidget* widget = widgets_[index];
  ++pushing_;
  switch (what) {
    case window::Change::kText:
      PushText(index);
      break;
    case window::Change::kCheck:
      PushCheck(index);
      break;
    case window::Change::kVisible:
      // Never activates: a shown control does not take the focus.
      widget->setVisible(State(index).visible);
      break;
    case window::Change::kEnabled:
      widget->setEnabled(State(index).enabled);
      break;
    case window::Change::kRows:
      PushRows(index);
      break;
    case window::Change::kSelection:
      PushSelection(index);
      break;
    case window::Change::kFocus:
      PushFocus();
      break;
    case window::Change::kCaption:
      break;
  }
  --pushing_;
}

// ---- showing ----

void WindowView::Show() {
  if (!window_ || !top_) return;
  if (kind_ == window::WindowKind::kDialog) top_->setWindowModality(Qt::ApplicationModal);
  if (kind_ == window::WindowKind::kPopup && !positioned_) {
    // The popup has no owner to sit on (the main window is minimised while
    // it waits): it goes to 5,5 dialog units from the screen's corner.
    positioned_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QPoint corner = screen->availableGeometry().topLeft();
      top_->move(corner + QPoint(MulDiv(5, units_.x, 4), MulDiv(5, units_.y, 8)));
    }
  }
  top_->show();
  if (top_->isWindow()) top_->activateWindow();
  PushFocus();
}

void WindowView::MakeModal() {
  if (!top_ || !top_->isWindow() || top_->windowModality() == Qt::ApplicationModal) return;
  // Qt takes a new modality only from a hidden window.
  const bool shown = top_->isVisible();
  top_->hide();
  top_->setWindowModality(Qt::ApplicationModal);
  if (shown) Show();
}

// ---- the user's input into the layer ----

void WindowView::OnClicked(std::size_t index) {
  if (!Live()) return;
  const int id = State(index).id;
  backend_.Deliver([&] { window_->UserClick(id); });
  // Qt toggled the button itself; what counts is what the layer decided
  // (a checked radio clicked again stays checked).
  if (window_ && top_) {
    ++pushing_;
    PushCheck(index);
    --pushing_;
  }
}

void WindowView::OnEdited(std::size_t index, const QString& text) {
  if (!Live()) return;
  const int id = State(index).id;
  const std::string typed = FromQString(text);
  backend_.Deliver([&] { window_->UserSetText(id, typed); });
  if (!window_ || !top_) return;
  const ControlState& state = State(index);
  if (state.text != typed) return;  // the handler set a text of its own; it is shown already
  auto* edit = static_cast<QLineEdit*>(widgets_[index]);
  const QString shown = ToQString(state.text);
  if (shown != edit->text()) {
    // A character that CP932 cannot hold: show the "〓" the layer has.
    const int caret = QtPosition(state.text, ByteOffset(edit->text(), edit->cursorPosition()));
    ++pushing_;
    {
      const QSignalBlocker block(edit);
      edit->setText(shown);
      edit->setCursorPosition(caret);
    }
    --pushing_;
  }
  OnEditSelection(index);
}

void WindowView::OnEditSelection(std::size_t index) {
  if (pushing_ > 0 || !window_ || !top_) return;
  auto* edit = static_cast<QLineEdit*>(widgets_[index]);
  const QString text = edit->text();
  int start = edit->cursorPosition();
  int end = start;
  if (edit->hasSelectedText()) {
    start = edit->selectionStart();
    end = edit->selectionEnd();
  }
  window_->UserSetEditSel(State(index).id, ByteOffset(text, start), ByteOffset(text, end));
}

void WindowView::OnRowChosen(std::size_t index, int row) {
  if (row < 0 || !Live()) return;
  const int id = State(index).id;
  backend_.Deliver([&] { window_->UserSelectRow(id, row); });
}

void WindowView::OnRowDoubleClicked(std::size_t index, int row) {
  if (row < 0 || !Live()) return;
  const int id = State(index).id;
  backend_.Deliver([&] { window_->UserDoubleClick(id, row); });
}

bool WindowView::MoveInRadioGroup(std::size_t index, bool forward) {
  // Arrow keys move through the radio group and click the radio they reach,
  // as the dialog manager did; the group is the layer's (from a group flag
  // to the next one).
  const auto& controls = window_->Controls();
  std::size_t first = index;
  while (first > 0 && !(controls[first].source->style & window::kGroup)) --first;
  std::size_t last = index + 1;
  while (last < controls.size() && !(controls[last].source->style & window::kGroup)) ++last;
  const std::size_t count = last - first;
  for (std::size_t step = 1; step < count; ++step) {
    const std::size_t offset = forward ? step : count - step;
    const std::size_t next = first + (index - first + offset) % count;
    const ControlState& candidate = controls[next];
    if (candidate.kind != ControlKind::kAutoRadio || !candidate.visible || !candidate.enabled) {
      continue;
    }
    widgets_[next]->setFocus(Qt::TabFocusReason);
    OnClicked(next);
    return true;
  }
  return false;
}

bool WindowView::OnAccelerator(QKeyEvent& key) {
  window::FrameWindow* frame = HostFrame(window_);
  if (!frame) return false;
  const int command = AcceleratorCommand(frame->Template(), key);
  if (command == 0) return false;
  if (key.type() == QEvent::KeyPress) backend_.Deliver([&] { frame->ExecuteCommand(command); });
  // The frame's accelerators come before what a control would make of the
  // key: a disabled command swallows it, as the original did.
  key.accept();
  return true;
}

bool WindowView::OnKey(std::size_t index, QKeyEvent& key) {
  const bool dialog = kind_ != window::WindowKind::kChildForm;
  if (dialog && (IsEnter(key.key()) || key.key() == Qt::Key_Escape)) {
    // Never Qt's own default button or reject(): the layer decides, and a
    // dialog that is ending takes no more keys.
    if (!Live()) return true;
    if (IsEnter(key.key())) {
      backend_.Deliver([&] { window_->UserEnter(); });
    } else {
      backend_.Deliver([&] { window_->UserEscape(); });
    }
    return true;
  }
  if (!Live()) return false;
  if (OnAccelerator(key)) return true;
  const bool plain = ShortcutModifiers(key) == Qt::NoModifier;
  if (plain && IsEnter(key.key()) && index < widgets_.size() &&
      State(index).kind == ControlKind::kPushButton) {
    // The form is dialog-managed, as on the original platform: Enter on the
    // focused push button clicks it. In an edit Enter stays the edit's.
    OnClicked(index);
    return true;
  }
  if (plain && index < widgets_.size() && State(index).kind == ControlKind::kAutoRadio) {
    switch (key.key()) {
      case Qt::Key_Down:
      case Qt::Key_Right:
        MoveInRadioGroup(index, true);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Left:
        MoveInRadioGroup(index, false);
        return true;
      default:
        break;
    }
  }
  return false;
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::Close:
      break;
    default:
      return false;
  }
  if (!window_ || !top_) return false;
  const auto it = std::find(widgets_.begin(), widgets_.end(), watched);
  const auto index = static_cast<std::size_t>(it - widgets_.begin());
  switch (event->type()) {
    case QEvent::FocusIn:
      if (pushing_ == 0 && it != widgets_.end()) window_->UserFocus(State(index).id);
      return false;
    case QEvent::ShortcutOverride:
      return Live() && OnAccelerator(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress:
      return OnKey(index, *static_cast<QKeyEvent*>(event));
    default:  // Close
      // The close box or Alt+F4 of a dialog is Esc; the layer decides.
      if (watched != top_.data() || !top_->isWindow()) return false;
      event->ignore();
      if (Live() && kind_ != window::WindowKind::kChildForm) {
        backend_.Deliver([&] { window_->UserEscape(); });
      }
      return true;
  }
}

}  // namespace beepline::qt
