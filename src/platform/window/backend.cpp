/*
 * Holds the one installed backend that the window layer calls through, and supplies the default
 * steady clock and a deadline timer built on StartTimer.
 */
#include "platform/window/backend.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace beepline::window {
namespace {

Backend* gBackend = nullptr;

}  // namespace

void SetBackend(Backend* backend) { gBackend = backend; }

Instant Backend::Now() const {
  return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
}

bool Backend::StartTimerAt(Window& window, int id, Instant deadline) {
  const Instant wait = std::max(deadline - Now(), Instant::zero());
  // Rounding up keeps the timer from ticking before its deadline: a wait of 1.2 ms becomes 2. The
  // cap keeps the count within StartTimer's int.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return StartTimer(window, id, static_cast<int>(std::min<std::int64_t>(ms, 0x7FFFFFFF)));
}

Instant Now() { return CurrentBackend().Now(); }

Backend& CurrentBackend() {
  if (!gBackend) {
    std::fputs("beepline: no window backend installed\n", stderr);
    std::abort();
  }
  return *gBackend;
}

}  // namespace beepline::window
