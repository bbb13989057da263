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

  Delivery& m_delivery;
  window::FrameWindow* m_frame;
  QPointer<QMainWindow> m_main;
  QScrollArea* m_host = nullptr;
  QToolBar* m_toolBar = nullptr;
  std::vector<std::pair<int, QToolButton*>> m_buttons;
  std::vector<QMenu*> m_popups;
  QLabel* m_panes[window::kStatusPaneCount] = {nullptr, nullptr, nullptr, nullptr};
  bool m_fitted = false;
};

}  // namespace beepline::qt
