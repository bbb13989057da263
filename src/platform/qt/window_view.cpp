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

#include "platform/qt/control_factory.h"
#include "platform/qt/delivery.h"
#include "platform/qt/edit_keys.h"
#include "platform/qt/frame_view.h"
#include "platform/qt/key_modifiers.h"
#include "platform/qt/qt_text.h"
#include "platform/window/edit_commands.h"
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
    : QObject(owner), m_delivery(delivery), m_window(&window), m_kind(window.Template().kind) {
  window.backendView = this;
  Build(parent);
}

WindowView::~WindowView() {
  if (m_window && m_window->backendView == this) m_window->backendView = nullptr;
  m_window = nullptr;
  delete m_top.data();
}

WindowView* WindowView::Of(const window::Window& window) {
  return static_cast<WindowView*>(window.backendView);
}

void WindowView::Build(QWidget* parent) {
  const window::DialogTemplate& tmpl = m_window->Template();
  switch (m_kind) {
    case window::WindowKind::kDialog:
      // A caption and nothing else: no system menu, no close button, no help.
      m_top = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      break;
    case window::WindowKind::kPopup:
      // Its own top-level window: it must stay on the screen while the main
      // window is minimised.
      m_top = new QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      break;
    case window::WindowKind::kChildForm:
      // Hosted by the frame, or a window of its own when there is none.
      m_top = new QWidget(nullptr);
      m_top->setAutoFillBackground(true);
      break;
  }
  const QFont font = TemplateFont(tmpl.fontName, tmpl.fontSize);
  m_top->setFont(font);
  m_top->setWindowTitle(ToQString(m_window->Caption()));
  m_units = DialogBaseUnits(font);
  m_top->setFixedSize(DialogToPixels(tmpl.width, tmpl.height, m_units));
  m_top->installEventFilter(this);

  const auto& controls = m_window->Controls();
  m_widgets.reserve(controls.size());
  // Created in template order, which makes it the tab order as well.
  for (const ControlState& control : controls) {
    QWidget* widget = MakeControlWidget(control, *m_top, m_units, m_kind);
    widget->installEventFilter(this);
    m_widgets.push_back(widget);
  }
  for (std::size_t i = 0; i < m_widgets.size(); ++i) {
    PushAll(i);
    Connect(i);
  }
}

void WindowView::Detach() {
  if (m_window && m_window->backendView == this) m_window->backendView = nullptr;
  m_window = nullptr;
  if (m_top) m_top->hide();
  deleteLater();
}

void WindowView::Connect(std::size_t index) {
  QWidget* widget = m_widgets[index];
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
  return m_window->Controls()[index];
}

int WindowView::IndexOf(int id) const {
  if (!m_window) return -1;
  const ControlState* control = m_window->FindControl(id);
  if (!control) return -1;
  return static_cast<int>(control - m_window->Controls().data());
}

QWidget* WindowView::Control(int id) const {
  const int index = IndexOf(id);
  return index < 0 || !m_top ? nullptr : m_widgets[static_cast<std::size_t>(index)];
}

bool WindowView::Live() const { return m_window && m_top && !m_delivery.IsEndingModal(*m_window); }

// ---- the program's state into the widgets ----

void WindowView::PushAll(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = m_widgets[index];
  widget->setVisible(state.visible);
  widget->setEnabled(state.enabled);
  PushText(index);
  PushCheck(index);
  PushRows(index);
}

void WindowView::PushText(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = m_widgets[index];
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
  auto* button = static_cast<QAbstractButton*>(m_widgets[index]);
  const QSignalBlocker block(button);
  button->setChecked(state.check != 0);
}

void WindowView::PushRows(std::size_t index) {
  const ControlState& state = State(index);
  QWidget* widget = m_widgets[index];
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
  QWidget* widget = m_widgets[index];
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
  QWidget* widget = Control(m_window->Focus());
  if (!widget || !widget->isEnabled() || widget->isHidden()) return;
  ++m_pushing;
  widget->setFocus(Qt::OtherFocusReason);
  --m_pushing;
}

void WindowView::Update(int id, window::Change what) {
  if (!m_window || !m_top) return;
  const int found = IndexOf(id);
  if (found < 0) return;
  const auto index = static_cast<std::size_t>(found);
  QWidget* widget = m_widgets[index];
  ++m_pushing;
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
  --m_pushing;
}

// ---- showing ----

void WindowView::Show() {
  if (!m_window || !m_top) return;
  if (m_kind == window::WindowKind::kDialog) m_top->setWindowModality(Qt::ApplicationModal);
  if (m_kind == window::WindowKind::kPopup && !m_positioned) {
    // The popup has no owner to sit on (the main window is minimised while
    // it waits): it goes to 5,5 dialog units from the screen's corner.
    m_positioned = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QPoint corner = screen->availableGeometry().topLeft();
      m_top->move(corner + QPoint(MulDiv(5, m_units.x, 4), MulDiv(5, m_units.y, 8)));
    }
  }
  m_top->show();
  if (m_top->isWindow()) m_top->activateWindow();
  PushFocus();
}

void WindowView::MakeModal() {
  if (!m_top || !m_top->isWindow() || m_top->windowModality() == Qt::ApplicationModal) return;
  // Qt takes a new modality only from a hidden window.
  const bool shown = m_top->isVisible();
  m_top->hide();
  m_top->setWindowModality(Qt::ApplicationModal);
  if (shown) Show();
}

// ---- the user's input into the layer ----

void WindowView::OnClicked(std::size_t index) {
  if (!Live()) return;
  const int id = State(index).id;
  m_delivery.Deliver([&] { m_window->UserClick(id); });
  // Qt toggled the button itself; what counts is what the layer decided
  // (a checked radio clicked again stays checked).
  if (m_window && m_top) {
    ++m_pushing;
    PushCheck(index);
    --m_pushing;
  }
}

void WindowView::OnEdited(std::size_t index, const QString& text) {
  if (!Live()) return;
  const int id = State(index).id;
  const std::string typed = FromQString(text);
  // Where the caret stands tells the layer where the typed text went.
  const int typedCaret =
      ByteOffset(text, static_cast<QLineEdit*>(m_widgets[index])->cursorPosition());
  m_delivery.Deliver([&] { m_window->UserSetText(id, typed, typedCaret); });
  if (!m_window || !m_top) return;
  const ControlState& state = State(index);
  if (state.text != typed) return;  // the handler set a text of its own; it is shown already
  auto* edit = static_cast<QLineEdit*>(m_widgets[index]);
  const QString shown = ToQString(state.text);
  if (shown != edit->text()) {
    // A character that CP932 cannot hold: show the "〓" the layer has.
    const int caret = QtPosition(state.text, ByteOffset(edit->text(), edit->cursorPosition()));
    ++m_pushing;
    {
      const QSignalBlocker block(edit);
      edit->setText(shown);
      edit->setCursorPosition(caret);
    }
    --m_pushing;
  }
  OnEditSelection(index);
}

void WindowView::OnEditSelection(std::size_t index) {
  if (m_pushing > 0 || !m_window || !m_top) return;
  auto* edit = static_cast<QLineEdit*>(m_widgets[index]);
  const QString text = edit->text();
  int start = edit->cursorPosition();
  int end = start;
  if (edit->hasSelectedText()) {
    start = edit->selectionStart();
    end = edit->selectionEnd();
  }
  m_window->UserSetEditSel(State(index).id, ByteOffset(text, start), ByteOffset(text, end));
}

void WindowView::OnRowChosen(std::size_t index, int row) {
  if (row < 0 || !Live()) return;
  const int id = State(index).id;
  m_delivery.Deliver([&] { m_window->UserSelectRow(id, row); });
}

void WindowView::OnRowDoubleClicked(std::size_t index, int row) {
  if (row < 0 || !Live()) return;
  const int id = State(index).id;
  m_delivery.Deliver([&] { m_window->UserDoubleClick(id, row); });
}

bool WindowView::MoveInRadioGroup(std::size_t index, bool forward) {
  // Arrow keys move through the radio group and click the radio they reach,
  // as the dialog manager did; the group is the layer's.
  const auto& controls = m_window->Controls();
  const auto [first, last] = m_window->GroupOf(index);
  const std::size_t count = last - first;
  for (std::size_t step = 1; step < count; ++step) {
    const std::size_t offset = forward ? step : count - step;
    const std::size_t next = first + (index - first + offset) % count;
    const ControlState& candidate = controls[next];
    if (candidate.kind != ControlKind::kAutoRadio || !candidate.visible || !candidate.enabled) {
      continue;
    }
    m_widgets[next]->setFocus(Qt::TabFocusReason);
    OnClicked(next);
    return true;
  }
  return false;
}

bool WindowView::OnAccelerator(QKeyEvent& key) {
  window::FrameWindow* frame = m_window ? window::HostFrame(*m_window) : nullptr;
  if (!frame) return false;
  const int command = AcceleratorCommand(frame->Template(), key);
  if (command == 0) return false;
  if (key.type() == QEvent::KeyPress) m_delivery.Deliver([&] { frame->ExecuteCommand(command); });
  // The frame's accelerators come before what a control would make of the
  // key: a disabled command swallows it, as the original did.
  key.accept();
  return true;
}

bool WindowView::OnKey(std::size_t index, QKeyEvent& key) {
  const bool dialog = m_kind != window::WindowKind::kChildForm;
  if (dialog && (IsEnter(key.key()) || key.key() == Qt::Key_Escape)) {
    // Never Qt's own default button or reject(): the layer decides, and a
    // dialog that is ending takes no more keys.
    if (!Live()) return true;
    if (IsEnter(key.key())) {
      m_delivery.Deliver([&] { m_window->UserEnter(); });
    } else {
      m_delivery.Deliver([&] { m_window->UserEscape(); });
    }
    return true;
  }
  if (!Live()) return false;
  if (OnAccelerator(key)) return true;
  if (index < m_widgets.size() && State(index).kind == ControlKind::kEdit) {
    // Undo, cut, copy and paste are the layer's, in a dialog as in the form.
    if (const auto command = EditKeyCommand(key)) {
      const int id = State(index).id;
      m_delivery.Deliver([&] { window::DoEditCommand(*m_window, id, *command); });
      return true;
    }
    if (IsWidgetOnlyEditKey(key)) return true;
  }
  const bool plain = ShortcutModifiers(key) == Qt::NoModifier;
  if (plain && IsEnter(key.key()) && index < m_widgets.size() &&
      State(index).kind == ControlKind::kPushButton) {
    // The form is dialog-managed, as on the original platform: Enter on the
    // focused push button clicks it. In an edit Enter stays the edit's.
    OnClicked(index);
    return true;
  }
  window::ListKey listKey{};
  if (plain && index < m_widgets.size() && State(index).kind == ControlKind::kListBox &&
      ToListKey(key.key(), listKey)) {
    // Never Qt's own moves: from no selection its first Down passes the
    // row with the focus mark, and Home on that row selects nothing.
    const int id = State(index).id;
    const int page = WholeRows(*static_cast<QListWidget*>(m_widgets[index]));
    m_delivery.Deliver([&] { m_window->UserListKey(id, listKey, page); });
    return true;
  }
  if (plain && index < m_widgets.size() && State(index).kind == ControlKind::kAutoRadio) {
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
  if (!m_window || !m_top) return false;
  const auto it = std::find(m_widgets.begin(), m_widgets.end(), watched);
  const auto index = static_cast<std::size_t>(it - m_widgets.begin());
  switch (event->type()) {
    case QEvent::FocusIn:
      if (m_pushing == 0 && it != m_widgets.end()) m_window->UserFocus(State(index).id);
      return false;
    case QEvent::ShortcutOverride:
      return Live() && OnAccelerator(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress:
      return OnKey(index, *static_cast<QKeyEvent*>(event));
    default:  // Close
      // The close box or Alt+F4 of a dialog is Esc; the layer decides.
      if (watched != m_top.data() || !m_top->isWindow()) return false;
      event->ignore();
      if (Live() && m_kind != window::WindowKind::kChildForm) {
        m_delivery.Deliver([&] { m_window->UserEscape(); });
      }
      return true;
  }
}

}  // namespace beepline::qt
