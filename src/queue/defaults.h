// What a new job starts with unless its sender says otherwise: the [Queue]
// section of BEEPLINE.INI, which only the queue reads and the window keeps
// as it is, and the local time of a "not before" given as HH:MM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/profile/ini_document.h"
#include "queue/job.h"

namespace beepline::queue {

inline constexpr int kMaxAttempts = 99;
inline constexpr int kMaxRetryDelayMinutes = 24 * 60;
inline constexpr int kMaxExpireMinutes = 7 * 24 * 60;

struct QueueDefaults {
  int attempts = kDefaultMaxAttempts;
  int retryDelayMinutes = kDefaultRetryDelaySeconds / 60;
  // [Queue] RetryDelaySeconds=, which wins over RetryDelay= when given.
  std::optional<int> retryDelaySeconds;
  std::string onDone;  // UTF-8; empty: none
};

inline constexpr int kMaxTimingSeconds = 24 * 60 * 60;

// How the runners of one store keep time together: [Queue] Lease=,
// Heartbeat=, Poll= and CallWindow=, in seconds.
struct QueueTimings {
  TimeMs leaseMs = 60 * kMsPerSecond;      // a claim outlives its runner's last renewal so long
  TimeMs heartbeatMs = 15 * kMsPerSecond;  // a runner renews its lease so often, also in a call
  TimeMs pollMs = 2 * kMsPerSecond;  // the longest sleep of a store whose wake-ups can be lost
  TimeMs callWindowMs = 3 * kMsPerMinute;  // the call limit's window
};

// The timings of doc's [Queue]; a value out of range keeps the default and
// adds a line to problems, and so does a heartbeat not shorter than the
// lease (the heartbeat then is a third of the lease).
QueueTimings ReadQueueTimings(const profile::IniDocument& doc, std::vector<std::string>& problems);

// The defaults of doc's [Queue]. A value out of range keeps the default and
// adds a line to problems that says so.
QueueDefaults ReadQueueDefaults(const profile::IniDocument& doc,
                                std::vector<std::string>& problems);

// The next moment, at or after now, whose local time of day is hour:minute:
// today's when it is still to come, else tomorrow's.
TimeMs NextTimeOfDay(int hour, int minute, TimeMs now);

}  // namespace beepline::queue
