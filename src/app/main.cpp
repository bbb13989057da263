// build/beepline: the program in a real window.
#include "app/qt_startup.h"
#include "application/application.h"
#include "platform/profile/private_profile.h"
#include "session/log_files.h"

int main() {
  beepline::QtStartup startup;
  beepline::CBeeplineApp app(
      {beepline::profile::DefaultProfilePath(), beepline::DefaultSendLogPath()});
  // A main window that cannot be created ends the process at once.
  if (!app.InitInstance()) return 1;
  return app.Run();
}
