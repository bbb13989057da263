// Beepline's own start-up, exactly as build/beepline does it, up to the first
// shown main window with its settings loaded and its serial line open.
#include <QApplication>
#include <QTimer>

#include "bench/startup/shown_marker.h"
#include "core/application.h"
#include "platform/profile/private_profile.h"
#include "platform/qt/qt_backend.h"
#include "resources/images/images.h"

int main(int, char**) {
  int qtArgc = 1;
  char name[] = "beepline";
  char* qtArgv[] = {name, nullptr};
  QApplication qtApp(qtArgc, qtArgv);
  beepline::qt::QtBackend backend;
  beepline::window::SetBackend(&backend);
  beepline::qt::InstallShutdownSignals();
  beepline::resources::RegisterImages();
  beepline::CBeeplineApp app({beepline::profile::DefaultProfilePath(), "bell.log"});
  if (!app.InitInstance()) return 1;
  QTimer::singleShot(0, [] { beepline::bench::ReportShownAndExit(); });
  return app.Run();
}
