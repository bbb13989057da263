// Which store holds the queue, and opening it: the folder store of this
// machine by default, another folder given by its absolute path, or a
// database given by its connection string (--store, [Queue] Store=).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/profile/ini_document.h"
#include "queue/defaults.h"
#include "queue/store.h"
#include "tools/beepline_send/report.h"

namespace beepline::tools {

struct StoreChoice {
  std::string uri;  // empty: the user's queue folder
  queue::QueueTimings timings;
  // A runner: a wait for the store ends at an end signal.
  bool runner = false;
};

// --store when given, else doc's [Queue] Store=, with the timings of doc's
// [Queue]; problems with the settings are added to problems.
StoreChoice ChooseStore(const std::optional<std::string>& option, const profile::IniDocument& doc,
                        std::vector<std::string>& problems);

// The store chosen, ready for use, or null with the reason.
std::unique_ptr<queue::JobStore> OpenStore(const StoreChoice& choice, std::string* reason);

// --init-store: creates or upgrades the store's schema; the exit status.
int InitStore(const StoreChoice& choice, Report& report);

}  // namespace beepline::tools
