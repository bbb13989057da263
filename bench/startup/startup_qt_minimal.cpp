// The yardstick for start-up: an empty Qt 6 main window with a menu, a
// toolbar and a status bar. Prints the monotonic time at which the window is
// first shown and exits.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "bench/startup/shown_marker.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Minimal");
  QMenu* file = window.menuBar()->addMenu("&File");
  file->addAction("E&xit");
  QToolBar* toolbar = window.addToolBar("Tools");
  toolbar->addAction("Exit");
  window.statusBar()->showMessage("Ready");
  window.show();
  QTimer::singleShot(0, [] { beepline::bench::ReportShownAndExit(); });
  return app.exec();
}
