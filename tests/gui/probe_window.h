// A window for the Qt backend tests: records its events and runs the hooks
// a test gives it.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "gui/qt_test_support.h"
#include "platform/window/window.h"
#include "support/test_text.h"

namespace beepline::qt::test {

class Probe : public window::Window {
 public:
  explicit Probe(const window::DialogTemplate& tmpl, window::Window* owner = nullptr)
      : Window(tmpl, owner) {}

  std::vector<std::string> events;
  std::function<void(Probe&)> onInit;
  std::function<void(Probe&, int)> onCommand;
  std::function<void(Probe&, int)> onTimer;

  void OnInit() override {
    if (onInit) onInit(*this);
  }
  void OnCommand(int id) override {
    events.push_back("command " + std::to_string(id));
    if (onCommand) onCommand(*this, id);
  }
  void OnChange(int id) override {
    events.push_back("change " + std::to_string(id) + " " + beepline::test::U8(GetText(id)));
  }
  void OnSelectionChange(int id) override {
    events.push_back("select " + std::to_string(id) + " " + std::to_string(GetCurSel(id)));
  }
  void OnDoubleClick(int id) override {
    events.push_back("dblclk " + std::to_string(id) + " " + std::to_string(GetCurSel(id)));
  }
  void OnTimer(int id) override {
    if (onTimer) onTimer(*this, id);
  }
  void OnOk() override {
    events.push_back("ok");
    Window::OnOk();
  }
  void OnCancel() override {
    events.push_back("cancel");
    Window::OnCancel();
  }
};

// Runs window modally; script plays the user from inside the modal loop
// once the window is on the screen. A dialog still open after kPatienceMs
// fails the test and is ended, so nothing hangs.
inline int RunModalWith(window::Window& window, std::function<void(window::Window&)> script) {
  QObject guard;
  QTimer::singleShot(0, &guard, [&window, script] { script(window); });
  QTimer::singleShot(kPatienceMs, &guard, [&window] {
    if (window.IsCreated() && !window.IsEnded()) {
      ADD_FAILURE() << "dialog still open:\n" << window.Dump();
      window.EndDialog(-2);
    }
  });
  return window.DoModal();
}

}  // namespace beepline::qt::test
