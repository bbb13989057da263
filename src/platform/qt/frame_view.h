// The main frame shown as a QMainWindow. Internal to the Qt backend.
#pragma once

#include <QObject>
#include <QPointer>

#include <span>
#include <utility>
#include <vector>

#include "platform/window/frame_window.h"

class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QWidget;

namespace beepline::qt {

class Delivery;

// The command of the frame's accelerator that key is (Ctrl and a letter,
// nothing else held), or 0.
int AcceleratorCommand(const window::FrameTemplate& tmpl, const QKeyEvent& key);

// The frame's window: menu bar, toolbar, the form in the middle and the
// status bar with its three panes. Menu items are enabled and checked as
// the frame says each time their popup opens; the prompts, the bar
// visibility, the pane texts and the caption come from the frame whenever
// it changes. What the user picks goes to FrameWindow::ExecuteCommand,
// which ignores disabled commands.
class FrameView : public QObject {
 public:
  FrameView(Delivery& delivery, window::FrameWindow& frame, QObject* owner);
  ~FrameView() override;

  static FrameView* Of(const window::FrameWindow& frame);

  QMainWindow* Main() const;
  QMenu* Popup(int index) const;
  QToolButton* Button(int command) const;
  QLabel* Pane(int pane) const;

  // Shows what the frame holds now.
  void Update();
  // The client form goes in the middle.
  void Host(QWidget* form);
  // The first time: the window takes the size that fits the form exactly.
  // Then it is shown.
  void FitAndShow();
  // Items of a popup enabled and checked as the frame says.
  void RefreshMenu(QMenu* menu);
  // The frame is gone: hide, stop feeding input, delete later.
  void Detach();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu(QMenu* menu, std::span<const window::MenuItem> items);
  void WatchMenu(QMenu* menu);
  void BuildToolBar();
  void BuildStatusBar();
  void Execute(int command);

  Delivery& delivery_;
  window::FrameWindow* frame_;
  QPointer<QMainWindow> main_;
  QScrollArea* host_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  std::vector<std::pair<int, QToolButton*>> buttons_;
  std::vector<QMenu*> popups_;
  QLabel* panes_[3] = {nullptr, nullptr, nullptr};
  bool fitted_ = false;
};

}  // namespace beepline::qt
