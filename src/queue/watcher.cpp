/*
 * Runs the queue's main loop: RunOnce does the work, its result picks the next wake time, and
 * WaitForWake sleeps until then. SleepMs turns a wall-clock due time into a poll timeout, and
 * WaitForWake measures that timeout on the monotonic clock. A change or a timeout both lead back
 * to RunOnce, which looks at the store again. Stop, interruption and a failed wait end the loop.
 */
#include "queue/watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace beepline::queue {
namespace {

TimeMs MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

}  // namespace

int SleepMs(std::optional<TimeMs> next, TimeMs now) {
  if (!next) return -1;
  if (*next <= now) return 0;
  // The cap also keeps the cast to int in range: an event an hour off gives min(3600000, 300000) =
  // 300000.
  return static_cast<int>(std::min(*next - now, kMaxSleepMs));
}

WakeReason WaitForWake(StoreWaker& waker, int timeoutMs, int stopFd) {
  const int poll = waker.PollMs();
  // A negative poll sets no bound. With a poll of 5000, a timeout of -1 or 60000 becomes 5000,
  // while 200 stays.
  if (poll >= 0 && (timeoutMs < 0 || timeoutMs > poll)) timeoutMs = poll;
  const TimeMs deadline = timeoutMs < 0 ? 0 : MonotonicMs() + timeoutMs;
  int left = timeoutMs;
  while (true) {
    // Asked again each round, since a waker's descriptor can change or be -1, as while the
    // database waker reconnects.
    const int fd = waker.Fd();
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    // Without a stopFd the array is entered at its second element. If the waker has no descriptor
    // either, the count is 0 and poll is a plain timed sleep.
    const int ready = ::poll(stopFd >= 0 ? fds : fds + 1, stopFd >= 0 ? count : count - 1, left);
    if (ready < 0 && errno != EINTR) return WakeReason::kError;
    if (ready == 0) return WakeReason::kTimeout;
    if (ready > 0) {
      // Stop is looked at before the waker, so a stream of changes cannot hold it back.
      if (stopFd >= 0 && fds[0].revents != 0) return WakeReason::kStop;
      if (fd >= 0 && fds[1].revents != 0 && waker.Drain()) return WakeReason::kChanged;
    }
    // Nothing that concerns a job, or a signal came: sleep on for the rest
    // of the time.
    if (timeoutMs >= 0) {
      left = static_cast<int>(std::max<TimeMs>(deadline - MonotonicMs(), 0));
      if (left == 0) return WakeReason::kTimeout;
    }
  }
}

LoopEnd RunQueueLoop(QueueRunner& runner, StoreWaker& waker, QueueClock& clock, int stopFd,
                     const std::function<void(std::string_view)>& report) {
  while (true) {
    std::optional<TimeMs> next;
    switch (runner.RunOnce()) {
      case RunResult::kInterrupted:
        return LoopEnd::kInterrupted;
      case RunResult::kCallStopped:
        return LoopEnd::kCallStopped;
      case RunResult::kStopped:
        return LoopEnd::kStoreStopped;
      case RunResult::kStoreFailed:
        if (report) report(runner.LastProblem());
        next = clock.Now() + kLineWaitMs;
        break;
      case RunResult::kIdle:
      case RunResult::kLineHeld:
        next = runner.NextEventTime();
        break;
    }
    // The registration is renewed however long nothing falls due.
    int sleep = SleepMs(next, clock.Now());
    // At least 1 ms, so that a heartbeat of 0 does not make the loop spin.
    const TimeMs heartbeat = std::max<TimeMs>(runner.HeartbeatMs(), 1);
    if (sleep < 0 || sleep > heartbeat)
      sleep = static_cast<int>(std::min<TimeMs>(heartbeat, kMaxSleepMs));
    switch (WaitForWake(waker, sleep, stopFd)) {
      case WakeReason::kStop:
        return LoopEnd::kStopped;
      case WakeReason::kError:
        return LoopEnd::kFailed;
      case WakeReason::kChanged:
      case WakeReason::kTimeout:
        break;
    }
  }
}

}  // namespace beepline::queue
