#include "platform/qt/frame_view.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "platform/qt/delivery.h"
#include "platform/qt/key_modifiers.h"
#include "platform/qt/qt_text.h"
#include "platform/window/images.h"

namespace beepline::qt {
namespace {

constexpr QSize kToolImageSize(16, 15);
constexpr QSize kToolButtonSize(23, 22);

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon ImageIcon(int imageId) {
  window::Xpm xpm = window::FindImage(imageId);
  return xpm ? QIcon(QPixmap(xpm)) : QIcon();
}

// Holds the form: as big as the form when the frame is fitted to it, with
// scroll bars when the user makes the frame smaller, as a form view did.
class FormHost : public QScrollArea {
 public:
  explicit FormHost(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The host itself is no Tab stop: a scroll area takes the focus by
    // default, which would put an invisible stop into the form's Tab order
    // between its last control and its first.
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
  }

  QSize sizeHint() const override { return widget() ? widget()->size() : QScrollArea::sizeHint(); }
  QSize minimumSizeHint() const override { return {0, 0}; }
};

}  // namespace

int AcceleratorCommand(const window::FrameTemplate& tmpl, const QKeyEvent& key) {
  if (ShortcutModifiers(key) != Qt::ControlModifier) return 0;
  for (const window::Accelerator& accelerator : tmpl.accelerators) {
    if (key.key() == static_cast<int>(static_cast<unsigned char>(accelerator.key))) {
      return accelerator.command;
    }
  }
  return 0;
}

FrameView::FrameView(Delivery& delivery, window::FrameWindow& frame, QObject* owner)
    : QObject(owner), m_delivery(delivery), m_frame(&frame) {
  frame.backendView = this;
  const window::FrameTemplate& tmpl = frame.Template();
  m_main = new QMainWindow;
  m_main->setWindowTitle(ToQString(frame.Caption()));
  if (tmpl.icon != 0) m_main->setWindowIcon(ImageIcon(tmpl.icon));
  // No menu of toolbars on a right click: the bars follow the frame alone.
  m_main->setContextMenuPolicy(Qt::NoContextMenu);
  m_main->installEventFilter(this);

  QMenuBar* bar = m_main->menuBar();
  for (const window::MenuItem& item : tmpl.menu) {
    if (item.separator) {
      bar->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* popup = bar->addMenu(Utf8(item.caption));
      m_popups.push_back(popup);
      WatchMenu(popup);
      BuildMenu(popup, item.popup);
    } else {
      QAction* action = bar->addAction(Utf8(item.caption));
      action->setData(item.command);
      connect(action, &QAction::triggered, this,
              [this, command = item.command] { Execute(command); });
    }
  }
  BuildToolBar();
  m_host = new FormHost(m_main);
  m_main->setCentralWidget(m_host);
  BuildStatusBar();
}

FrameView::~FrameView() {
  if (m_frame && m_frame->backendView == this) m_frame->backendView = nullptr;
  m_frame = nullptr;
  if (m_main) {
    m_main->removeEventFilter(this);
    delete m_main.data();
  }
}

QMainWindow* FrameView::Main() const { return m_main; }

FrameView* FrameView::Of(const window::FrameWindow& frame) {
  return static_cast<FrameView*>(frame.backendView);
}

void FrameView::BuildMenu(QMenu* menu, std::span<const window::MenuItem> items) {
  for (const window::MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* sub = menu->addMenu(Utf8(item.caption));
      WatchMenu(sub);
      BuildMenu(sub, item.popup);
    } else {
      // Text after a tab is the shortcut column at the right.
      QString text = Utf8(item.caption);
      if (!item.shortcut.empty()) text += QLatin1Char('\t') + Utf8(item.shortcut);
      QAction* action = menu->addAction(text);
      action->setData(item.command);
      connect(action, &QAction::triggered, this,
              [this, command = item.command] { Execute(command); });
    }
  }
}

void FrameView::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { RefreshMenu(menu); });
  connect(menu, &QMenu::hovered, this, [this](QAction* action) {
    if (m_frame) m_frame->ShowPrompt(action->menu() ? 0 : action->data().toInt());
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    if (m_frame) m_frame->ShowIdlePrompt();
  });
}

void FrameView::RefreshMenu(QMenu* menu) {
  if (!m_frame) return;
  for (QAction* action : menu->actions()) {
    const int command = action->data().toInt();
    if (action->isSeparator() || action->menu() || command == 0) continue;
    // A checked item shows its mark; an unchecked one looks like any other.
    const bool checked = m_frame->IsCommandChecked(command);
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(m_frame->IsCommandEnabled(command));
  }
}

void FrameView::BuildToolBar() {
  const window::FrameTemplate& tmpl = m_frame->Template();
  m_toolBar = new QToolBar(m_main);
  m_toolBar->setMovable(false);
  m_toolBar->setFloatable(false);
  m_toolBar->setIconSize(kToolImageSize);
  m_main->addToolBar(Qt::TopToolBarArea, m_toolBar);
  for (const window::ToolbarSlot& slot : tmpl.toolbar) {
    if (slot.command == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    auto* button = new QToolButton(m_toolBar);
    if (slot.image >= 0 && static_cast<std::size_t>(slot.image) < tmpl.toolbarImages.size()) {
      button->setIcon(ImageIcon(tmpl.toolbarImages[static_cast<std::size_t>(slot.image)]));
    }
    button->setIconSize(kToolImageSize);
    button->setFixedSize(kToolButtonSize);
    button->setFocusPolicy(Qt::NoFocus);
    m_toolBar->addWidget(button);
    // Raised buttons, as the original toolbar had; the toolbar makes them
    // flat when they are added.
    button->setAutoRaise(false);
    const int command = slot.command;
    // Held down, the button shows its prompt; released, the idle text.
    connect(button, &QToolButton::pressed, this, [this, command] {
      if (m_frame) m_frame->ShowPrompt(command);
    });
    connect(button, &QToolButton::released, this, [this] {
      if (m_frame) m_frame->ShowIdlePrompt();
    });
    connect(button, &QToolButton::clicked, this, [this, command] { Execute(command); });
    m_buttons.emplace_back(command, button);
  }
}

void FrameView::BuildStatusBar() {
  const window::FrameTemplate& tmpl = m_frame->Template();
  auto* bar = new QStatusBar(m_main);
  bar->setSizeGripEnabled(false);
  m_main->setStatusBar(bar);
  for (QLabel*& pane : m_panes) {
    pane = new QLabel(bar);
    pane->setTextFormat(Qt::PlainText);
    pane->setContentsMargins(2, 0, 2, 0);
  }
  // 0 stretches over what the others leave; 1 is as wide as "CAP"; 2 is a
  // fixed text pane. The bar draws each pane's sunken border.
  m_panes[0]->setMinimumWidth(tmpl.stretchPaneMinWidth);
  bar->addWidget(m_panes[0], 1);
  const QMargins margins = m_panes[1]->contentsMargins();
  m_panes[1]->setFixedWidth(
      QFontMetrics(m_panes[1]->font()).horizontalAdvance(QStringLiteral("CAP")) + margins.left() +
      margins.right());
  bar->addWidget(m_panes[1], 0);
  m_panes[2]->setFixedWidth(tmpl.textPaneWidth);
  bar->addWidget(m_panes[2], 0);
  // 3, when the template has it, is a second text pane. It takes most of
  // what pane 0 does not need, up to its width, and never widens the
  // window: the form's template alone decides the window's size.
  if (tmpl.extraPaneWidth > 0) {
    m_panes[3]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panes[3]->setMaximumWidth(tmpl.extraPaneWidth);
    bar->addWidget(m_panes[3], 3);
  } else {
    m_panes[3]->hide();
  }
}

QMenu* FrameView::Popup(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_popups.size()
             ? m_popups[static_cast<std::size_t>(index)]
             : nullptr;
}

QToolButton* FrameView::Button(int command) const {
  for (const auto& [id, button] : m_buttons) {
    if (id == command) return button;
  }
  return nullptr;
}

QLabel* FrameView::Pane(int pane) const {
  return pane >= 0 && pane < window::kStatusPaneCount ? m_panes[pane] : nullptr;
}

void FrameView::Execute(int command) {
  if (!m_frame) return;
  m_delivery.Deliver([&] {
    if (m_frame) m_frame->ExecuteCommand(command);
  });
}

void FrameView::Update() {
  if (!m_frame || !m_main) return;
  m_main->setWindowTitle(ToQString(m_frame->Caption()));
  m_toolBar->setVisible(m_frame->IsToolBarVisible());
  m_main->statusBar()->setVisible(m_frame->IsStatusBarVisible());
  for (int i = 0; i < window::kStatusPaneCount; ++i) {
    m_panes[i]->setText(ToQString(m_frame->PaneText(i)));
  }
  for (const auto& [command, button] : m_buttons) {
    button->setEnabled(m_frame->IsCommandEnabled(command));
  }
}

void FrameView::Host(QWidget* form) {
  if (!m_main) return;
  m_host->setWidget(form);
}

void FrameView::FitAndShow() {
  if (!m_main) return;
  if (!m_fitted && m_host->widget()) {
    // The host's size hint is the form's size, so the window's own hint is
    // the form with the menu and both bars around it.
    m_fitted = true;
    m_main->resize(m_main->sizeHint());
  }
  m_main->show();
}

void FrameView::Detach() {
  if (m_frame && m_frame->backendView == this) m_frame->backendView = nullptr;
  m_frame = nullptr;
  if (m_main) m_main->hide();
  deleteLater();
}

bool FrameView::eventFilter(QObject* watched, QEvent* event) {
  if (!m_frame || watched != m_main.data()) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The close box runs the program's shut-down; the frame goes away
      // there, not here.
      event->ignore();
      m_delivery.Deliver([&] {
        if (m_frame) m_frame->Close();
      });
      return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto& key = *static_cast<QKeyEvent*>(event);
      const int command = AcceleratorCommand(m_frame->Template(), key);
      if (command == 0) return false;
      if (event->type() == QEvent::KeyPress) Execute(command);
      key.accept();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace beepline::qt
