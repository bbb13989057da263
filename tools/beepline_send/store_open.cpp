#include "tools/beepline_send/store_open.h"

#include <filesystem>
#include <string_view>

#include "queue/folder_store.h"
#include "queue_pg/pg_store.h"
#include "send/page/end_signals.h"
#include "shared/sjis.h"
#include "shared/text.h"
#include "tools/beepline_send/exit_status.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;

// A connection string of a database rather than a folder's path.
bool IsDatabase(std::string_view uri) { return queue::IsDatabaseStore(uri); }

// The folder store in folder, its folders made, or null with the reason.
std::unique_ptr<queue::JobStore> OpenFolder(const fs::path& folder, const StoreChoice& choice,
                                            std::string* reason) {
  auto store = std::make_unique<queue::FolderJobStore>(folder);
  // The runner's queue folder is made at once: one that cannot be made or
  // used is the queue's problem, not a runner that holds the queue. The
  // other commands say so where they read or write it.
  if (choice.runner && !store->EnsureFolders()) {
    if (reason) *reason = store->LastError();
    return nullptr;
  }
  if (choice.runner) {
    // An end signal ends a wait for the store's lock; it is blocked outside
    // the waits, so it is asked for as pending too.
    store->SetStopCheck([] { return page::EndSignalCame() || page::EndSignalPending(); });
  }
  return store;
}

}  // namespace

StoreChoice ChooseStore(const std::optional<std::string>& option, const profile::IniDocument& doc,
                        std::vector<std::string>& problems) {
  StoreChoice choice;
  choice.timings = queue::ReadQueueTimings(doc, problems);
  if (option) {
    choice.uri = *option;
  } else if (const std::optional<std::string_view> value = doc.Find("Queue", "Store")) {
    choice.uri = sjis::ToUtf8(TrimBlanks(*value));
  }
  return choice;
}

std::unique_ptr<queue::JobStore> OpenStore(const StoreChoice& choice, std::string* reason) {
  if (choice.uri.empty()) {
    const fs::path folder = queue::DefaultQueueFolder();
    if (folder.empty()) {
      if (reason) *reason = "there is no home folder for the queue";
      return nullptr;
    }
    return OpenFolder(folder, choice, reason);
  }
  if (IsDatabase(choice.uri)) return queue::OpenPgStore(choice.uri, choice.timings, reason);
  if (!fs::path(choice.uri).is_absolute()) {
    if (reason) {
      *reason = "the store '" + choice.uri +
                "' is neither an absolute folder nor a database's connection string";
    }
    return nullptr;
  }
  return OpenFolder(choice.uri, choice, reason);
}

int InitStore(const StoreChoice& choice, Report& report) {
  if (!IsDatabase(choice.uri)) {
    report.Tell("--init-store is for a database store; a queue folder needs none");
    return kExitUsage;
  }
  std::string text;
  const bool made = queue::InitPgStore(choice.uri, &text);
  report.Tell(text);
  return made ? kExitSent : kExitQueue;
}

}  // namespace beepline::tools
