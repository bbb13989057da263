// What the Qt backend tests share: one QApplication for the process, a
// fresh backend per test, screenshots, and a bound on every wait.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/window/backend.h"
#include "platform/window/dialog_template.h"
#include "platform/window/forced_shutdown.h"

namespace beepline::qt::test {

// No test waits longer than this for something that should happen at once;
// past it the test fails instead of hanging.
inline constexpr int kPatienceMs = 10'000;

// The Qt backend that also keeps the modal runs in progress, innermost
// last, so that a test can act on the dialog the program opened on top.
class TestQtBackend : public QtBackend {
 public:
  void RunModal(window::Window& window) override {
    m_modal.push_back(&window);
    QtBackend::RunModal(window);
    m_modal.pop_back();
  }
  const std::vector<window::Window*>& ModalWindows() const { return m_modal; }

 private:
  std::vector<window::Window*> m_modal;
};

// The fixture of every test: the Qt backend installed, no forced shut-down
// left over from an earlier test. The QApplication is made once for the
// process (qt_environment.cpp).
class QtFixture : public ::testing::Test {
 protected:
  QtFixture() {
    window::ResetForcedShutdown();
    window::SetBackend(&backend);
  }
  ~QtFixture() override {
    window::SetBackend(nullptr);
    window::ResetForcedShutdown();
  }

  TestQtBackend backend;
};

// The pixel rectangle of a dialog-unit rectangle by the Windows rule,
// computed here on its own: base width from the alphabet, base height from
// the font.
inline QRect Pixels(const window::Rect& r, const QFont& font) {
  const QFontMetrics metrics(font);
  const int bx = (metrics.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      26 +
                  1) /
                 2;
  const int by = metrics.height();
  auto scale = [](int v, int base, int units) {
    return static_cast<int>(std::lround(v * base / static_cast<double>(units)));
  };
  return {scale(r.x, bx, 4), scale(r.y, by, 8), scale(r.width, bx, 4), scale(r.height, by, 8)};
}

// The pixel height of a list box whose template asks for templateHeight
// pixels: whole rows as high as the font, with the frame around them,
// unless the template says its height is not rounded.
inline int ListHeight(const QWidget& list, int templateHeight, std::uint32_t style) {
  if (style & window::kNoIntegralHeight) return templateHeight;
  const int row = QFontMetrics(list.font()).height();
  const int frame = 2 * qobject_cast<const QFrame*>(&list)->frameWidth();
  return frame + std::max(1, (templateHeight - frame) / row) * row;
}

// Every control of the template, the unnamed labels and frames too, in
// template order, which is the order the widgets are made in.
inline void ExpectTemplateGeometry(QWidget& top, const window::DialogTemplate& tmpl) {
  EXPECT_EQ(top.size(), Pixels({0, 0, tmpl.width, tmpl.height}, top.font()).size());
  const QList<QWidget*> widgets = top.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(static_cast<std::size_t>(widgets.size()), tmpl.controls.size());
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const window::ControlTemplate& control = tmpl.controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i << " id " << control.id);
    QRect expected = Pixels(control.rect, top.font());
    QWidget* widget = widgets[static_cast<qsizetype>(i)];
    const QRect actual = widget->geometry();
    if (control.kind == window::ControlKind::kListBox) {
      expected.setHeight(ListHeight(*widget, expected.height(), control.style));
    }
    if (control.kind == window::ControlKind::kIcon) {
      EXPECT_EQ(actual.topLeft(), expected.topLeft());  // a picture keeps its own size
    } else if (control.kind == window::ControlKind::kComboList) {
      // A closed combo box is as high as its font; the template's height is
      // that of the dropped list.
      EXPECT_EQ(actual.topLeft(), expected.topLeft());
      EXPECT_EQ(actual.width(), expected.width());
    } else if (control.kind == window::ControlKind::kHorizontalRule) {
      EXPECT_EQ(actual, QRect(expected.topLeft(), QSize(expected.width(), 1)));
    } else {
      EXPECT_EQ(actual, expected);
    }
  }
}

// A dialog just opened: the control with the layer's focus has the focus
// on the screen, and when it is an edit its whole text is selected, there
// and in the layer, so that what the user types replaces it.
inline void ExpectFirstFocus(const window::Window& window) {
  QWidget* focused = ControlWidget(window, window.Focus());
  ASSERT_NE(focused, nullptr) << window.Dump();
  EXPECT_EQ(focused->window()->focusWidget(), focused) << window.Dump();
  const window::ControlState* state = window.FindControl(window.Focus());
  if (state->kind != window::ControlKind::kEdit) return;
  EXPECT_EQ(window.EditSel(state->id),
            (std::pair<int, int>{0, static_cast<int>(state->text.size())}));
  auto* edit = qobject_cast<QLineEdit*>(focused);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->selectedText(), edit->text());
}

// Runs the event loop until done() or kPatienceMs; false on timeout.
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kPatienceMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Calls act from the event loop once when() holds (polled every few ms), as
// a user would act on what is on the screen. Gives up after kPatienceMs.
inline void WhenReady(std::function<bool()> when, std::function<void()> act) {
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, when, act] {
    const bool ready = when();
    if (!ready && clock->elapsed() < kPatienceMs) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (ready) {
      act();
    } else {
      ADD_FAILURE() << "what the test waited for never happened";
    }
  });
  poll->start(5);
}

// Saves a picture of what is on the screen for people to look at; nothing
// is asserted about its pixels.
template <typename Thing>
void Screenshot(Thing& thing, const char* name) {
  const QString dir = qEnvironmentVariable("BEEPLINE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  EXPECT_TRUE(SaveScreenshot(thing, dir + QLatin1Char('/') + QLatin1String(name) + ".png")) << name;
}

inline void WidgetScreenshot(QWidget& widget, const char* name) {
  const QString dir = qEnvironmentVariable("BEEPLINE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + ".png")) << name;
}

inline void MenuScreenshot(window::FrameWindow& frame, int popup, const char* name) {
  const QString dir = qEnvironmentVariable("BEEPLINE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  EXPECT_TRUE(
      SaveMenuScreenshot(frame, popup, dir + QLatin1Char('/') + QLatin1String(name) + ".png"))
      << name;
}

}  // namespace beepline::qt::test
