// Where a page from another machine becomes a job: the pager id resolved to
// a phone book entry (or an alias, or a raw number when the settings allow
// them), its text converted and checked as a send checks it, and the jobs
// added to the store all or none. Thread-safe: the HTTP server calls it
// from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/settings.h"
#include "queue/defaults.h"
#include "queue/job.h"
#include "queue/store.h"
#include "send/page/page.h"

namespace beepline::gateway {

struct PageRequest {
  std::string pager;     // the pager id as the peer gave it
  std::string text;      // UTF-8 (the SNPP side has checked it; webhooks give UTF-8)
  bool lenient = false;  // webhooks: a character the pager cannot show becomes a space and the
                         // text is cut to what the pager takes, its end marked; never refused
  std::optional<queue::TimeMs> notBefore;
  std::optional<queue::TimeMs> expiresAfterMs;
  std::string origin;     // e.g. "snpp 127.0.0.1", "alertmanager 127.0.0.1"
  std::string intakeKey;  // empty: none
};

enum class IntakeStatus { kQueued, kDuplicate, kUnknownPager, kRefused, kStoreFailed };

class Intake {
 public:
  // store: where the jobs go; loaded: the settings the pages are checked
  // with (the phone book, the carriers, [Queue]).
  Intake(const GatewaySettings& settings, const page::LoadedSettings& loaded,
         std::unique_ptr<queue::JobStore> store);

  // Resolves the pager id (phone book number or exact name after the input conversion, or an
  // alias), converts and checks the text; the job is ready to add. reason: for the peer.
  IntakeStatus Prepare(const PageRequest& request, queue::Job& job, std::string& reason);
  // All or none through JobStore::AddAll; ids set in jobs; duplicate[i] per job.
  IntakeStatus Submit(std::vector<queue::Job>& jobs, std::vector<bool>& duplicate,
                      std::string& reason);
  // Whether the pager id names a pager (as Prepare resolves it), before the
  // text is known: SNPP answers PAGE at once.
  bool KnowsPager(const std::string& pager);
  bool StoreReady();  // for /healthz
  struct Gauges {
    int waiting = 0;
    double oldestDueAgeSeconds = 0;
    bool runnerHolds = false;
  };
  Gauges QueueGauges();

 private:
  const GatewaySettings& m_settings;
  const page::LoadedSettings& m_loaded;
  // Read once: the settings document builds its look-up index lazily, so
  // it is not read from several threads.
  queue::QueueDefaults m_defaults;
  std::mutex m_mutex;  // the store is one object: one call at a time
  std::unique_ptr<queue::JobStore> m_store;
};

}  // namespace beepline::gateway
