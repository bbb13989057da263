// What the program holds for the whole run, apart from windows and the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/app_settings.h"
#include "shared/send_context.h"

namespace beepline {

// Whether the composer's lists (the fixed messages, the Tele Message region
// and the reserve button) have been built from the current settings.
enum class ComposerLists : std::uint8_t {
  kStale,  // the form rebuilds them at its next clock tick
  kBuilt,
};

// The run's data: the settings record, the current send, the hang-up wait
// that the line sets for the send sequence, whether the composer's lists
// are stale, and the send-log lines that could not be written yet (each
// send writes its own line at once, and these go along with it). The
// application object owns the one instance and hands it (or the parts of
// it) to the form, the dialogs, the line and the log; none of them reaches
// for the application itself. It holds no window and does no input or
// output.
struct Session {
  AppSettings settings;
  SendContext send;
  std::int16_t hangUpWait = 0;
  // Made stale by the form's initial update and by whatever changes the
  // settings the lists show (a confirmed settings dialog); the form builds
  // them again at its next clock tick and marks them built.
  ComposerLists composerLists = ComposerLists::kStale;
  std::vector<std::string> pendingLog;  // CP932 lines ending in "\n", in send order
};

}  // namespace beepline
