// The queue as the user reads it: a table for the terminal and the same in
// JSON for scripts. Both are UTF-8; they only format what the store listed.
#pragma once

#include <optional>
#include <string>

#include "queue/job.h"
#include "queue/store.h"

namespace beepline::queue {

// time in local time as "2026-12-20T09:30:00+09:00".
std::string FormatIsoTime(TimeMs time);

// One line of the status.
struct StatusRow {
  const Job* job = nullptr;
  // The job's state, and for a job in a call how far the call got:
  // "claimed" (the port is being opened), "dialling", "codes".
  std::string_view state;
  int attempts = 0;               // that count against job->maxAttempts
  std::optional<TimeMs> nextTry;  // queued and waiting jobs: their next dial time
  std::string lastOutcome;        // the last attempt's outcome, "expired", or empty
};

// The rows of list.jobs, in its order. The next try takes the call limit
// into account, counted from every journal in list.
std::vector<StatusRow> StatusRows(const JobList& list);

// A header line and one line per job:
//
//   ID                     STATE          ATTEMPTS  NEXT TRY             LAST OUTCOME  ...
//   20261220-093000-1a2b3c waiting        1/3       2026-12-20 09:33:35  busy          ...
//
// and after LAST OUTCOME the NUMBER (16 wide) and the ORIGIN
// ("0312345678      snpp 192.0.2.1"),
//
// then one "unreadable: PATH" line per entry that holds no valid job.
std::string FormatStatusTable(const JobList& list);

// {"jobs":[{"id":..., "state":..., "number":..., "carrier":"ntt-docomo" or
// "tele-message", "name":..., "message":..., "attempts":1, "max_attempts":3,
// "next_try":"2026-12-20T09:33:35+09:00" or null, "last_outcome":"busy" or
// null, "expired":false, "created":..., "expires":..., "ended":... or null,
// "journal":[{"start":..., "end":... or null, "outcome":... or null}],
// "origin":"beepline-send", "snpp 192.0.2.1"... or "-"}],
//  "unreadable":["PATH", ...]}
// Texts are turned from CP932 into UTF-8.
std::string FormatStatusJson(const JobList& list);

}  // namespace beepline::queue
