// The runner's sleep: it wakes when a job file appears or changes in the
// queue folder (inotify), when the next event is due, or when asked to
// stop, and never polls.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/job.h"
#include "queue/runner.h"

namespace beepline::queue {

// The longest single sleep. The wall clock can jump (a suspend, a clock
// set by hand) while a sleep counts monotonic time, so a due time hours
// away is checked again every few minutes.
inline constexpr TimeMs kMaxSleepMs = 5 * kMsPerMinute;

// How long to sleep at now for an event due at next: 0 when it is due, -1
// (until woken) when there is none, at most kMaxSleepMs.
int SleepMs(std::optional<TimeMs> next, TimeMs now);

class QueueWatcher final : public JobChangeSource {
 public:
  // Watches folder, which must exist (a runner's Start creates it).
  explicit QueueWatcher(const std::filesystem::path& folder);
  ~QueueWatcher();
  QueueWatcher(const QueueWatcher&) = delete;
  QueueWatcher& operator=(const QueueWatcher&) = delete;

  // False when inotify could not watch the folder.
  bool Ok() const { return m_watch >= 0; }

  enum class Wake {
    kJobsChanged,  // a job file was created or replaced
    kTimeout,
    kStop,  // stopFd became readable
    kError,
  };

  // Sleeps for timeoutMs (-1: until woken) or until a job file appears,
  // changes or goes, or stopFd (when not -1: a signalfd or a pipe) is
  // readable. Temporary files being written do not wake it.
  Wake Wait(int timeoutMs, int stopFd = -1);

  // JobChangeSource: the job files named by the events read so far, and by
  // those waiting now.
  bool TakeChanged(std::vector<std::string>& ids) override;

 private:
  // Reads the pending events; true when one concerns a job file.
  bool DrainEvents();

  int m_fd = -1;
  int m_watch = -1;
  std::vector<std::string> m_changed;  // ids, since the last TakeChanged
  bool m_overflowed = false;
};

enum class LoopEnd {
  kStopped,       // stopFd became readable
  kInterrupted,   // the sender was interrupted: the job is possibly sent
  kCallStopped,   // the sender was interrupted before the codes: the job waits
  kStoreStopped,  // asked to stop while the store was waited for
  kFailed,        // the watcher failed
};

// The runner's life after Start: RunOnce, sleep until the next event or a
// new job, again, until stopFd is readable or a send is interrupted. A
// store failure is reported through report (one line, no line end) and
// tried again after kLineWaitMs.
LoopEnd RunQueueLoop(QueueRunner& runner, QueueWatcher& watcher, QueueClock& clock, int stopFd,
                     const std::function<void(std::string_view)>& report);

}  // namespace beepline::queue
