#include "app/qt_session.h"

#include "resources/images/images.h"

namespace beepline {

QtSession::QtSession() {
  window::SetBackend(&backend_);
  qt::InstallShutdownSignals();
  res::RegisterImages();
}

QtSession::~QtSession() { window::SetBackend(nullptr); }

}  // namespace beepline
