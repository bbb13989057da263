// The picture of the main window that the software centres show (the
// metainfo's screenshot), drawn by the build from the program's own start-up
// on the Qt backend:
//
//   main_window_screenshot OUTPUT.png FOLDER
//
// FOLDER gets a configuration of its own: COM1 on a pseudo-terminal, so the
// line opens as with a modem and no message box covers the window, COM2 to
// COM4 on paths that do not exist. Once the first clock tick has built the
// lists, a pager number and a message are typed as a user would, the window
// is saved and the process ends at once (nothing is saved back).
#include <pty.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "composer/composer_form.h"
#include "platform/qt/qt_backend.h"
#include "resources/composer_resources.h"
#include "shared/sjis.h"

namespace {

namespace fs = std::filesystem;
using namespace beepline::sjis::literals;

// Past this the build step fails instead of waiting for ever.
constexpr int kPatienceMs = 30'000;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "main_window_screenshot: %s\n", why.c_str());
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: main_window_screenshot OUTPUT.png FOLDER\n");
    return 2;
  }
  const fs::path output = fs::absolute(argv[1]);
  const fs::path folder = fs::absolute(argv[2]);

  int master = -1, slave = -1;
  char line[256] = {};
  if (::openpty(&master, &slave, line, nullptr, nullptr) != 0) Fail("no pseudo-terminal");
  std::error_code error;
  fs::create_directories(folder / "beepline", error);
  {
    std::ofstream ini(folder / "beepline" / "BEEPLINE.INI", std::ios::trunc);
    ini << "[Ports]\r\nCOM1=" << line << "\r\nCOM2=/nonexistent/com2\r\n"
        << "COM3=/nonexistent/com3\r\nCOM4=/nonexistent/com4\r\n";
    if (!ini) Fail("cannot write " + (folder / "beepline" / "BEEPLINE.INI").string());
  }

  beepline::QtStartup startup;
  beepline::CBeeplineApp app({folder / "beepline" / "BEEPLINE.INI", folder / "bell.log"});
  if (!app.InitInstance()) Fail("the main window could not be created");

  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (app.RunSession().composerLists == beepline::ComposerLists::kStale) {
      if (clock.elapsed() > kPatienceMs) Fail("the form never built its lists");
      return;
    }
    poll.stop();
    app.View()->SetText(beepline::res::kIdcNumber, "0201234567");
    app.View()->SetText(beepline::res::kIdcMessage, "ｹﾞﾝｷﾃﾞｽｶ"_hw);
    if (!beepline::qt::SaveScreenshot(*app.Frame(), QString::fromStdString(output.string()))) {
      Fail("cannot write " + output.string());
    }
    std::fflush(stdout);
    ::_exit(0);
  });
  poll.start(20);
  return app.Run();
}
