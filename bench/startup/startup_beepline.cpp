// Beepline's own start-up, exactly as build/beepline does it, up to the first
// shown main window with its settings loaded and its serial line open.
#include <QTimer>

#include "app/qt_startup.h"
#include "application/application.h"
#include "bench/startup/shown_marker.h"
#include "platform/profile/private_profile.h"

int main() {
  beepline::QtStartup startup;
  beepline::CBeeplineApp app({beepline::profile::DefaultProfilePath(), "bell.log"});
  if (!app.InitInstance()) return 1;
  QTimer::singleShot(0, [] { beepline::bench::ReportShownAndExit(); });
  return app.Run();
}
