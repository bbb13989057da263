// What build/beepline sets up before its application object exists.
#pragma once

#include <QApplication>

#include "platform/qt/qt_backend.h"

namespace beepline {

// Qt without command-line arguments (the program takes none, so none reach
// Qt either), the Qt backend installed as the window backend, SIGTERM and
// SIGHUP turned into the normal shut-down, and the pictures registered.
// The program and the benchmarks that run it for real start with one.
class QtStartup {
 public:
  QtStartup();
  ~QtStartup();
  QtStartup(const QtStartup&) = delete;
  QtStartup& operator=(const QtStartup&) = delete;

 private:
  int m_argc = 1;
  char m_name[9] = "beepline";
  char* m_argv[2] = {m_name, nullptr};
  QApplication m_app{m_argc, m_argv};
  qt::QtBackend m_backend;
};

}  // namespace beepline
