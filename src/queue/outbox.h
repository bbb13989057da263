// The runner's outbox: outcomes of calls that the store could not take when
// the call ended, kept on this machine until it can. One file per job and
// attempt ("ID-N.outcome"), written whole and fsynced, with its folder,
// before the store is written; removed once the store has the outcome or
// has moved on. The folder is the user's alone (0700).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/job.h"
#include "queue/store.h"

namespace beepline::queue {

struct OutboxEntry {
  Fence fence;
  TimeMs when = 0;
  SendOutcome outcome = SendOutcome::kSent;
  StateChange next;

  bool operator==(const OutboxEntry& other) const {
    return fence == other.fence && when == other.when && outcome == other.outcome &&
           next.state == other.next.state && next.nextTry == other.next.nextTry &&
           next.ended == other.next.ended && next.expired == other.next.expired;
  }
};

// The entry's text:
//
//   beepline-outbox=1
//   id=ID
//   attempt=N
//   owner=HOST PORT INCARNATION
//   when=T                 ms since 1970 UTC
//   outcome=sent           OutcomeName
//   state=sent             StateName of what the job becomes
//   next_try=T             empty: none
//   ended=T                empty: none
//   expired=0
//   end
std::string FormatOutboxEntry(const OutboxEntry& entry);
std::optional<OutboxEntry> ParseOutboxEntry(std::string_view text);

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return m_folder; }

  // Writes entry, durable when true; false with the reason in *error.
  bool Keep(const OutboxEntry& entry, std::string* error) const;
  // Removes entry's file (it is in the store now, or never will be).
  void Remove(const Fence& fence) const;

  struct Contents {
    std::vector<OutboxEntry> entries;     // oldest first (by when)
    std::vector<std::string> unreadable;  // files that hold no entry
  };
  // What waits; a folder that does not exist holds nothing.
  Contents Waiting() const;

  // Moves an unreadable file out of the way (NAME.unreadable), kept for the
  // user to look at.
  void SetAside(const std::string& file) const;

 private:
  std::filesystem::path FileOf(const Fence& fence) const;

  std::filesystem::path m_folder;
};

}  // namespace beepline::queue
