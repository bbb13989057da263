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
    : QObject(owner), delivery_(delivery), frame_(&frame) {
  frame.backendView = this;
  const window::FrameTemplate& tmpl = frame.Template();
  main_ = new QMainWindow;
  main_->setWindowTitle(ToQString(frame.Caption()));
  if (tmpl.icon != 0) main_->setWindowIcon(ImageIcon(tmpl.icon));
  // No menu of toolbars on a right click: the bars follow the frame alone.
  main_->setContextMenuPolicy(Qt::NoContextMenu);
  main_->installEventFilter(this);

  QMenuBar* bar = main_->menuBar();
  for (const window::MenuItem& item : tmpl.menu) {
    if (item.separator) {
      bar->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* popup = bar->addMenu(Utf8(item.caption));
      popups_.push_back(popup);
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
  host_ = new FormHost(main_);
  main_->setCentralWidget(host_);
  BuildStatusBar();
}

FrameView::~FrameView() {
  if (frame_ && frame_->backendView == this) frame_->backendView = nullptr;
  frame_ = nullptr;
  if (main_) {
    main_->removeEventFilter(this);
    delete main_.data();
  }
}

QMainWindow* FrameView::Main() const { return main_; }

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
    if (frame_) frame_->ShowPrompt(action->menu() ? 0 : action->data().toInt());
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    if (frame_) frame_->ShowIdlePrompt();
  });
}

void FrameView::RefreshMenu(QMenu* menu) {
  if (!frame_) return;
  for (QAction* action : menu->actions()) {
    const int command = action->data().toInt();
    if (action->isSeparator() || action->menu() || command == 0) continue;
    // A checked item shows its mark; an unchecked one looks like any other.
    const bool checked = frame_->IsCommandChecked(command);
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(frame_->IsCommandEnabled(command));
  }
}

void FrameView::BuildToolBar() {
  const window::FrameTemplate& tmpl = frame_->Template();
  toolBar_ = new QToolBar(main_);
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(kToolImageSize);
  main_->addToolBar(Qt::TopToolBarArea, toolBar_);
  for (const window::ToolbarSlot& slot : tmpl.toolbar) {
    if (slot.command == 0) {
      toolBar_->addSeparator();
      continue;
    }
    auto* button = new QToolButton(toolBar_);
    if (slot.image >= 0 && static_cast<std::size_t>(slot.image) < tmpl.toolbarImages.size()) {
      button->setIcon(ImageIcon(tmpl.toolbarImages[static_cast<std::size_t>(slot.image)]));
    }
    button->setIconSize(kToolImageSize);
    button->setFixedSize(kToolButtonSize);
    button->setFocusPolicy(Qt::NoFocus);
    toolBar_->addWidget(button);
    // Raised buttons, as the original toolbar had; the toolbar makes them
    // flat when they are added.
    button->setAutoRaise(false);
    const int command = slot.command;
    // Held down, the button shows its prompt; released, the idle text.
    connect(button, &QToolButton::pressed, this, [this, command] {
      if (frame_) frame_->ShowPrompt(command);
    });
    connect(button, &QToolButton::released, this, [this] {
      if (frame_) frame_->ShowIdlePrompt();
    });
    connect(button, &QToolButton::clicked, this, [this, command] { Execute(command); });
    buttons_.emplace_back(command, button);
  }
}

void FrameView::BuildStatusBar() {
  const window::FrameTemplate& tmpl = frame_->Template();
  auto* bar = new QStatusBar(main_);
  bar->setSizeGripEnabled(false);
  main_->setStatusBar(bar);
  for (QLabel*& pane : panes_) {
    pane = new QLabel(bar);
    pane->setTextFormat(Qt::PlainText);
    pane->setContentsMargins(2, 0, 2, 0);
  }
  // 0 stretches over what the others leave; 1 is as wide as "CAP"; 2 is a
  // fixed text pane. The bar draws each pane's sunken border.
  panes_[0]->setMinimumWidth(tmpl.stretchPaneMinWidth);
  bar->addWidget(panes_[0], 1);
  const QMargins margins = panes_[1]->contentsMargins();
  panes_[1]->setFixedWidth(
      QFontMetrics(panes_[1]->font()).horizontalAdvance(QStringLiteral("CAP")) + margins.left() +
      margins.right());
  bar->addWidget(panes_[1], 0);
  panes_[2]->setFixedWidth(tmpl.textPaneWidth);
  bar->addWidget(panes_[2], 0);
}

QMenu* FrameView::Popup(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < popups_.size()
             ? popups_[static_cast<std::size_t>(index)]
             : nullptr;
}

QToolButton* FrameView::Button(int command) const {
  for (const auto& [id, button] : buttons_) {
    if (id == command) return button;
  }
  return nullptr;
}

QLabel* FrameView::Pane(int pane) const { return pane >= 0 && pane < 3 ? panes_[pane] : nullptr; }

void FrameView::Execute(int command) {
  if (!frame_) return;
  delivery_.Deliver([&] {
    if (frame_) frame_->ExecuteCommand(command);
  });
}

void FrameView::Update() {
  if (!frame_ || !main_) return;
  main_->setWindowTitle(ToQString(frame_->Caption()));
  toolBar_->setVisible(frame_->IsToolBarVisible());
  main_->statusBar()->setVisible(frame_->IsStatusBarVisible());
  for (int i = 0; i < 3; ++i) panes_[i]->setText(ToQString(frame_->PaneText(i)));
  for (const auto& [command, button] : buttons_) {
    button->setEnabled(frame_->IsCommandEnabled(command));
  }
}

void FrameView::Host(QWidget* form) {
  if (!main_) return;
  host_->setWidget(form);
}

void FrameView::FitAndShow() {
  if (!main_) return;
  if (!fitted_ && host_->widget()) {
    // The host's size hint is the form's size, so the window's own hint is
    // the form with the menu and both bars around it.
    fitted_ = true;
    main_->resize(main_->sizeHint());
  }
  main_->show();
}

void FrameView::Detach() {
  if (frame_ && frame_->backendView == this) frame_->backendView = nullptr;
  frame_ = nullptr;
  if (main_) main_->hide();
  deleteLater();
}

bool FrameView::eventFilter(QObject* watched, QEvent* event) {
  if (!frame_ || watched != main_.data()) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The close box runs the program's shut-down; the frame goes away
      // there, not here.
      event->ignore();
      delivery_.Deliver([&] {
        if (frame_) frame_->Close();
      });
      return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto& key = *static_cast<QKeyEvent*>(event);
      const int command = AcceleratorCommand(frame_->Template(), key);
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
