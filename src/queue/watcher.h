// The runner's sleep: it wakes when the store says jobs may have changed
// (the queue folder's inotify events, say), when the next event is due, or
// when asked to stop, and never spins.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/folder_watcher.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "queue/store.h"

namespace beepline::queue {

// The longest single sleep. The wall clock can jump (a suspend, a clock
// set by hand) while a sleep counts monotonic time, so a due time hours
// away is checked again every few minutes.
inline constexpr TimeMs kMaxSleepMs = 5 * kMsPerMinute;

// How long to sleep at now for an event due at next: 0 when it is due, -1
// (until woken) when there is none, at most kMaxSleepMs.
int SleepMs(std::optional<TimeMs> next, TimeMs now);

enum class LoopEnd {
  kStopped,       // stopFd became readable
  kInterrupted,   // the sender was interrupted: the job is possibly sent
  kCallStopped,   // the sender was interrupted before the codes: the job waits
  kStoreStopped,  // asked to stop while the store was waited for
  kFailed,        // the watcher failed
};

enum class WakeReason { kChanged, kTimeout, kStop, kError };

// Sleeps for timeoutMs (-1: until woken), no longer than the waker's poll,
// or until the waker says jobs may have changed, or stopFd (when not -1: a
// signalfd or a pipe) is readable.
WakeReason WaitForWake(StoreWaker& waker, int timeoutMs, int stopFd);

// The runner's life after Start: RunOnce, sleep until the next event or a
// new job, again, until stopFd is readable or a send is interrupted. A
// store failure is reported through report (one line, no line end) and
// tried again after kLineWaitMs, or the waker's poll when that is shorter.
LoopEnd RunQueueLoop(QueueRunner& runner, StoreWaker& waker, QueueClock& clock, int stopFd,
                     const std::function<void(std::string_view)>& report);

}  // namespace beepline::queue
