// The queue folder's inotify events: they wake the runner when a job file
// appears, changes or goes, and tell the folder store which ones to read
// again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "queue/change_source.h"
#include "queue/job.h"

namespace beepline::queue {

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

}  // namespace beepline::queue
