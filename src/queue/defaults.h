// What a new job starts with unless its sender says otherwise: the [Queue]
// section of BEEPLINE.INI, which only the queue reads and the window keeps
// as it is, and the local time of a "not before" given as HH:MM.
#pragma once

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
  std::string onDone;  // UTF-8; empty: none
};

// The defaults of doc's [Queue]. A value out of range keeps the default and
// adds a line to problems that says so.
QueueDefaults ReadQueueDefaults(const profile::IniDocument& doc,
                                std::vector<std::string>& problems);

// The next moment, at or after now, whose local time of day is hour:minute:
// today's when it is still to come, else tomorrow's.
TimeMs NextTimeOfDay(int hour, int minute, TimeMs now);

}  // namespace beepline::queue
