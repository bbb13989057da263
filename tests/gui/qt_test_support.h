// What the Qt backend tests share: one QApplication for the process, a
// fresh backend per test, screenshots, and a bound on every wait.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/qt/qt_backend.h"
#include "platform/window/backend.h"

namespace beepline::qt::test {

// No test waits longer than this for something that should happen at once;
// past it the test fails instead of hanging.
inline constexpr int kPatienceMs = 10'000;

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

  QtBackend backend;
};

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
