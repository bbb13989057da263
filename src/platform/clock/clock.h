// Local date and time, with a source that tests can replace.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace beepline::platform {

// The current time; the real clock unless a test has set another source.
std::time_t Now();

// Replaces the time source (null restores the real clock). The headless
// backend ties it to its virtual clock.
void SetTimeSource(std::function<std::time_t()> source);

// time formatted in local time with strftime, e.g. "%H:%M:%S".
std::string FormatLocalTime(std::time_t time, const char* format);
inline std::string FormatLocalNow(const char* format) { return FormatLocalTime(Now(), format); }

}  // namespace beepline::platform
