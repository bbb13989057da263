#include "app/qt_session.h"

#include <QGuiApplication>

#include "resources/images/images.h"

namespace beepline {

QtSession::QtSession() {
  // The desktop matches the window with the installed menu entry (its name
  // and icon in the task bar) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(BEEPLINE_APP_ID));
  window::SetBackend(&backend_);
  qt::InstallShutdownSignals();
  res::RegisterImages();
}

QtSession::~QtSession() { window::SetBackend(nullptr); }

}  // namespace beepline
