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

#include "queue/folder_store.h"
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

  // The inotify descriptor, readable when events wait.
  int Fd() const { return m_fd; }
  // Reads the pending events; true when one concerns a job file.
  bool DrainEvents();

 private:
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

// The folder's wake-ups: its inotify events, which are never lost (an
// overflow has every job read again), and the store's change source while
// it lives.
class FolderWaker final : public StoreWaker {
 public:
  // Watches store's folder, which must exist, and becomes its change source.
  explicit FolderWaker(FolderJobStore& store);
  ~FolderWaker() override;
  bool Ok() const { return m_watcher.Ok(); }
  int Fd() override { return m_watcher.Fd(); }
  bool Drain() override { return m_watcher.DrainEvents(); }
  int PollMs() const override { return -1; }

 private:
  FolderJobStore& m_store;
  QueueWatcher m_watcher;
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
