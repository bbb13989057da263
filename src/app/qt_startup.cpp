#include "app/qt_startup.h"

#include <QGuiApplication>

#include "resources/images/images.h"

namespace beepline {

QtStartup::QtStartup() {
  // The desktop matches the window with the installed menu entry (its name
  // and icon in the task bar) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(BEEPLINE_APP_ID));
  window::SetBackend(&m_backend);
  qt::InstallShutdownSignals();
  res::RegisterImages();
}

QtStartup::~QtStartup() { window::SetBackend(nullptr); }

}  // namespace beepline
