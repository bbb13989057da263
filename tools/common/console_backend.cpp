/*
 * Stands in for the user at dialogs and message boxes, writing to a stream it borrows and never
 * closes.
 */
#include "common/console_backend.h"

#include <string>

#include "shared/sjis.h"

namespace beepline::tools {

ConsoleBackend::ConsoleBackend(std::FILE* stream) : stream_(stream) { window::SetBackend(this); }

// Clears the backend and restores no earlier one, so two instances must not overlap.
ConsoleBackend::~ConsoleBackend() { window::SetBackend(nullptr); }

void ConsoleBackend::RunModal(window::Window& window) {
  // Nobody can answer a dialog here.
  if (!window.IsEnded()) window.EndDialog(window::kIdCancel);
}

int ConsoleBackend::ShowMessageBox(window::Window*, std::string_view text,
                                   window::MessageKind kind) {
  // Counted even when stream is null.
  ++messages_;
  if (stream_) {
    const std::string line = sjis::ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
  }
  return kind == window::MessageKind::kQuestion ? window::kIdNo : window::kIdOk;
}

}  // namespace beepline::tools
