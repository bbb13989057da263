// One window of the layer shown in widgets. Internal to the Qt backend.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "platform/qt/dialog_units.h"
#include "platform/window/window.h"

class QKeyEvent;

namespace beepline::qt {

class Delivery;

// The widgets of one window: a top widget (a dialog, a popup or the form)
// with one child widget per control, at the template's rectangles. It pushes
// the layer's state into the widgets with their signals blocked, so nothing
// the program sets comes back as input, and turns what the user does into
// the window's User* calls.
//
// It keeps no state of its own beyond the widgets. It lives until the
// window is destroyed; then it hides at once and is deleted from the event
// loop, because the window may be destroyed from inside one of its own
// widgets' signals.
class WindowView : public QObject {
 public:
  WindowView(Delivery& delivery, window::Window& window, QWidget* parent, QObject* owner);
  ~WindowView() override;

  static WindowView* Of(const window::Window& window);

  QWidget* Top() const { return m_top; }
  QWidget* Control(int id) const;

  // Shows the window (a modal dialog already as modal).
  void Show();
  // A modal run starts: a window first shown without modality gets it.
  void MakeModal();
  // The layer changed something of control id.
  void Update(int id, window::Change what);
  // The window is gone: hide and stop feeding input, then delete later.
  void Detach();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build(QWidget* parent);
  void Connect(std::size_t index);
  void PushAll(std::size_t index);
  void PushText(std::size_t index);
  void PushCheck(std::size_t index);
  void PushRows(std::size_t index);
  void PushSelection(std::size_t index);
  void PushFocus();
  int IndexOf(int id) const;
  const window::ControlState& State(std::size_t index) const;
  bool Live() const;

  // What the user does.
  void OnClicked(std::size_t index);
  void OnEdited(std::size_t index, const QString& text);
  void OnEditSelection(std::size_t index);
  void OnRowChosen(std::size_t index, int row);
  void OnRowDoubleClicked(std::size_t index, int row);
  bool OnKey(std::size_t index, QKeyEvent& key);
  bool OnAccelerator(QKeyEvent& key);
  bool MoveInRadioGroup(std::size_t index, bool forward);

  Delivery& m_delivery;
  window::Window* m_window;
  window::WindowKind m_kind;
  QPointer<QWidget> m_top;
  std::vector<QWidget*> m_widgets;  // one per control, in template order
  BaseUnits m_units;
  bool m_positioned = false;
  int m_pushing = 0;  // > 0 while the program's state goes into the widgets
};

}  // namespace beepline::qt
