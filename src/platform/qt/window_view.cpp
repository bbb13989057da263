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

#include "platform/qt/clipboard.h"
#include "platform/qt/control_factory.h"
#include "platform/qt/delivery.h"
#include "platform/qt/frame_view.h"
#include "platform/qt/key_modifiers.h"
#include "platform/qt/qt_text.h"
#include "platform/window/frame_window.h"
#include "platform/window/images.h"

namespace beepline::qt {

using window::ControlKind;
using window::ControlState;

namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keys that move in a list box; false for any other.
bool ToListKey(int key, window::ListKey& out) {
  switch (key) {
    case Qt::Key_Up:
      out = window::ListKey::kUp;
      return true;
    case Qt::Key_Down:
      out = window::ListKey::kDown;
      return true;
    case Qt::Key_PageUp:
      out = window::ListKey::kPageUp;
      return true;
    case Qt::Key_PageDown:
      out = window::ListKey::kPageDown;
      return true;
    case Qt::Key_Home:
      out = window::ListKey::kHome;
      return true;
    case Qt::Key_End:
      out = window::ListKey::kEnd;
      return true;
    default:
      return false;
  }
}

// The rows a list shows whole, at least 1.
int WholeRows(const QListWidget& list) {
  const int rowHeight = list.count() > 0 ? list.sizeHintForRow(0) : 0;
  return rowHeight > 0 ? std::max(1, list.viewport()->height() / rowHeight) : 1;
}

}  // namespace

WindowView::WindowView(Delivery& delivery, window::Window& window, QWidget* parent, QObject* owner)
    : QObject(owner), delivery_(delivery), window_(&window), kind_(window.Template().kind) {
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
  for (const ControlState& control : controls) {
    QWidget* widget = MakeControlWidget(control, *top_, units_, kind_);
    widget->installEventFilter(this);
    widgets_.push_back(widget);
  }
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
      // its first row current without selecting it, and the user has chosen
      // nothing yet.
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

bool WindowView::Live() const { return window_ && top_ && !delivery_.IsEndingModal(*window_); }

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
  delivery_.Deliver([&] { window_->UserClick(id); });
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
  // Where the caret stands tells the layer where the typed text went.
  const int typedCaret =
      ByteOffset(text, static_cast<QLineEdit*>(widgets_[index])->cursorPosition());
  delivery_.Deliver([&] { window_->UserSetText(id, typed, typedCaret); });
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
  delivery_.Deliver([&] { window_->UserSelectRow(id, row); });
}

void WindowView::OnRowDoubleClicked(std::size_t index, int row) {
  if (row < 0 || !Live()) return;
  const int id = State(index).id;
  delivery_.Deliver([&] { window_->UserDoubleClick(id, row); });
}

bool WindowView::MoveInRadioGroup(std::size_t index, bool forward) {
  // Arrow keys move through the radio group and click the radio they reach,
  // as the dialog manager did; the group is the layer's.
  const auto& controls = window_->Controls();
  const auto [first, last] = window_->GroupOf(index);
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
  window::FrameWindow* frame = window_ ? window::HostFrame(*window_) : nullptr;
  if (!frame) return false;
  const int command = AcceleratorCommand(frame->Template(), key);
  if (command == 0) return false;
  if (key.type() == QEvent::KeyPress) delivery_.Deliver([&] { frame->ExecuteCommand(command); });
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
      delivery_.Deliver([&] { window_->UserEnter(); });
    } else {
      delivery_.Deliver([&] { window_->UserEscape(); });
    }
    return true;
  }
  if (!Live()) return false;
  if (OnAccelerator(key)) return true;
  if (index < widgets_.size() && State(index).kind == ControlKind::kEdit) {
    // Undo, cut, copy and paste are the layer's, in a dialog as in the form.
    if (const auto command = EditKeyCommand(key)) {
      const int id = State(index).id;
      delivery_.Deliver([&] { window::DoEditCommand(*window_, id, *command); });
      return true;
    }
    if (IsWidgetOnlyEditKey(key)) return true;
  }
  const bool plain = ShortcutModifiers(key) == Qt::NoModifier;
  if (plain && IsEnter(key.key()) && index < widgets_.size() &&
      State(index).kind == ControlKind::kPushButton) {
    // The form is dialog-managed, as on the original platform: Enter on the
    // focused push button clicks it. In an edit Enter stays the edit's.
    OnClicked(index);
    return true;
  }
  window::ListKey listKey{};
  if (plain && index < widgets_.size() && State(index).kind == ControlKind::kListBox &&
      ToListKey(key.key(), listKey)) {
    // Never Qt's own moves: from no selection its first Down passes the
    // row with the focus mark, and Home on that row selects nothing.
    const int id = State(index).id;
    const int page = WholeRows(*static_cast<QListWidget*>(widgets_[index]));
    delivery_.Deliver([&] { window_->UserListKey(id, listKey, page); });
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
        delivery_.Deliver([&] { window_->UserEscape(); });
      }
      return true;
  }
}

}  // namespace beepline::qt
