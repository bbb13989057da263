// How a start-up benchmark program reports that its main window is shown.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace beepline::bench {

// Writes the monotonic clock in nanoseconds to standard output and ends the
// process at once: what is measured is the way to the first shown window.
inline void ReportShownAndExit() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace beepline::bench
