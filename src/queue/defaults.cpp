/*
 * Turns the [Queue] section of an already parsed INI document into job defaults and runner
 * timings, and finds the next moment of a local time of day. Both readers start from the defaults
 * built into their structs and overwrite a field only with a whole number in range. A missing or
 * blank value is passed over silently, while a bad one adds a line to problems and reading goes
 * on.
 */
#include "queue/defaults.h"

#include <time.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "shared/sjis.h"
#include "shared/text.h"

namespace beepline::queue {

QueueDefaults ReadQueueDefaults(const profile::IniDocument& doc,
                                std::vector<std::string>& problems) {
  QueueDefaults defaults;
  const auto number = [&](std::string_view key, int high, int& field) {
    const std::optional<std::string_view> text = doc.Find("Queue", key);
    if (!text) return;
    const std::string_view value = TrimBlanks(*text);
    if (value.empty()) return;
    if (const std::optional<int> n = ParseWholeNumber(value, 1, high)) {
      field = *n;
    } else {
      // The field is still untouched here, so the message names the value that stays in force.
      problems.push_back("[Queue] " + std::string(key) + "=" + sjis::ToUtf8(value) +
                         " is no whole number from 1 to " + std::to_string(high) + "; " +
                         std::to_string(field) + " is used");
    }
  };
  number("Attempts", kMaxAttempts, defaults.attempts);
  number("RetryDelay", kMaxRetryDelayMinutes, defaults.retryDelayMinutes);
  // Seeded from the minutes just read, so a blank or bad RetryDelaySeconds compares equal below
  // and leaves the optional unset. With RetryDelay=5, 300 leaves it unset too, and 90 sets it.
  int retrySeconds = defaults.retryDelayMinutes * 60;
  if (doc.Find("Queue", "RetryDelaySeconds")) {
    number("RetryDelaySeconds", kMaxTimingSeconds, retrySeconds);
    if (retrySeconds != defaults.retryDelayMinutes * 60) defaults.retryDelaySeconds = retrySeconds;
  }
  if (const std::optional<std::string_view> command = doc.Find("Queue", "OnDone")) {
    defaults.onDone = sjis::ToUtf8(TrimBlanks(*command));
  }
  return defaults;
}

QueueTimings ReadQueueTimings(const profile::IniDocument& doc, std::vector<std::string>& problems) {
  QueueTimings timings;
  const auto seconds = [&](std::string_view key, TimeMs& field) {
    const std::optional<std::string_view> text = doc.Find("Queue", key);
    if (!text) return;
    const std::string_view value = TrimBlanks(*text);
    if (value.empty()) return;
    if (const std::optional<int> n = ParseWholeNumber(value, 1, kMaxTimingSeconds)) {
      field = static_cast<TimeMs>(*n) * kMsPerSecond;
    } else {
      problems.push_back("[Queue] " + std::string(key) + "=" + sjis::ToUtf8(value) +
                         " is no whole number of seconds from 1 to " +
                         std::to_string(kMaxTimingSeconds) + "; " +
                         std::to_string(field / kMsPerSecond) + " is used");
    }
  };
  seconds("Lease", timings.leaseMs);
  seconds("Heartbeat", timings.heartbeatMs);
  seconds("Poll", timings.pollMs);
  seconds("CallWindow", timings.callWindowMs);
  // Checked only after both are read, since a short Lease alone can break the order: Lease=10 with
  // the default heartbeat of 15 s gives 3333 ms.
  if (timings.heartbeatMs >= timings.leaseMs) {
    const TimeMs heartbeat = std::max<TimeMs>(timings.leaseMs / 3, 1);
    problems.push_back("[Queue] Heartbeat= must be shorter than Lease=; " +
                       std::to_string(heartbeat) + " ms is used");
    timings.heartbeatMs = heartbeat;
  }
  return timings;
}

TimeMs NextTimeOfDay(int hour, int minute, TimeMs now) {
  const time_t seconds = static_cast<time_t>(now / kMsPerSecond);
  tm local{};
  ::localtime_r(&seconds, &local);
  for (int days = 0; days < 3; ++days) {
    // A fresh copy each day, because mktime rewrites its argument; it also carries day 32 into the
    // next month.
    tm at = local;
    at.tm_mday += days;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = 0;
    // Has mktime work out daylight saving for that day instead of reusing today's.
    at.tm_isdst = -1;
    const time_t t = ::mktime(&at);
    // Seconds are zeroed, so 08:30 asked for at 08:30:20 has passed and gives tomorrow's.
    if (t != static_cast<time_t>(-1) && static_cast<TimeMs>(t) * kMsPerSecond >= now) {
      return static_cast<TimeMs>(t) * kMsPerSecond;
    }
  }
  return now;
}

}  // namespace beepline::queue
