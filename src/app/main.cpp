// build/beepline: the program in a real window.
#include <QApplication>

#include "core/application.h"
#include "platform/profile/private_profile.h"
#include "platform/qt/qt_backend.h"
#include "resources/images/images.h"

int main(int, char**) {
  // The program takes no arguments, so none reach Qt either.
  int qtArgc = 1;
  char name[] = "beepline";
  char* qtArgv[] = {name, nullptr};
  QApplication qtApp(qtArgc, qtArgv);

  beepline::qt::QtBackend backend;
  beepline::window::SetBackend(&backend);
  beepline::qt::InstallShutdownSignals();
  beepline::resources::RegisterImages();

  beepline::CBeeplineApp app({beepline::profile::DefaultProfilePath(), "bell.log"});
  // A main window that cannot be created ends the process at once.
  if (!app.InitInstance()) return 1;
  return app.Run();
}
