// build/beepline: the program in a real window.
#include "app/command_line.h"
#include "app/display_guard.h"
#include "app/qt_startup.h"
#include "application/application.h"
#include "platform/profile/private_profile.h"
#include "session/log_files.h"

int main(int argc, char** argv) {
  // --help and --version need no display; a bad argument starts nothing.
  const beepline::app::CommandLine line = beepline::app::ReadCommandLine(argc, argv);
  if (line.status) return *line.status;
  beepline::app::DisplayGuard guard;
  beepline::QtStartup startup;
  guard.Release();
  beepline::CBeeplineApp app(
      {beepline::profile::DefaultProfilePath(), beepline::DefaultSendLogPath(line.from)});
  // A settings file that another run holds, or a main window that cannot be
  // created, ends the process at once.
  if (!app.InitInstance()) return 1;
  return app.Run();
}
