#include "queue/folder_watcher.h"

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

// How many changed job names are kept for TakeChanged.
constexpr std::size_t kMaxChangedNames = 10'000;

TimeMs MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

}  // namespace

QueueWatcher::QueueWatcher(const std::filesystem::path& folder)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // Every job file takes its name by a rename, or by a link where the file
  // system cannot rename without replacing.
  // A job that goes (to the done jobs, or removed) is a change the
  // runner's picture of the queue must see too.
  if (m_fd >= 0) {
    m_watch = ::inotify_add_watch(m_fd, folder.c_str(),
                                  IN_MOVED_TO | IN_CREATE | IN_MOVED_FROM | IN_DELETE);
  }
}

QueueWatcher::~QueueWatcher() {
  if (m_fd >= 0) ::close(m_fd);
}

bool QueueWatcher::DrainEvents() {
  bool jobs = false;
  alignas(inotify_event) char buffer[4096];
  while (true) {
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return jobs;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string_view name(event->len > 0 ? event->name : "");
      // Temporary files start with "."; the lock files are no jobs.
      if (event->mask & IN_Q_OVERFLOW) {
        m_overflowed = true;
        jobs = true;
      } else if (!name.starts_with('.') && name.ends_with(".job")) {
        // Nobody asking for the names: past a bound they count as lost.
        if (m_changed.size() >= kMaxChangedNames) {
          m_changed.clear();
          m_overflowed = true;
        }
        m_changed.emplace_back(name.substr(0, name.size() - 4));
        jobs = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool QueueWatcher::TakeChanged(std::vector<std::string>& ids) {
  if (!Ok()) return false;
  DrainEvents();
  const bool whole = !m_overflowed;
  ids.insert(ids.end(), m_changed.begin(), m_changed.end());
  m_changed.clear();
  m_overflowed = false;
  return whole;
}

QueueWatcher::Wake QueueWatcher::Wait(int timeoutMs, int stopFd) {
  if (!Ok()) return Wake::kError;
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  const nfds_t count = stopFd >= 0 ? 2 : 1;
  const TimeMs deadline = timeoutMs < 0 ? 0 : MonotonicMs() + timeoutMs;
  int left = timeoutMs;
  while (true) {
    const int ready = ::poll(fds, count, left);
    if (ready < 0 && errno != EINTR) return Wake::kError;
    if (ready == 0) return Wake::kTimeout;
    if (ready > 0) {
      if (count == 2 && fds[1].revents != 0) return Wake::kStop;
      if (DrainEvents()) return Wake::kJobsChanged;
    }
    // Only a temporary or lock file moved, or a signal came: sleep on for
    // the rest of the time.
    if (timeoutMs >= 0) {
      left = static_cast<int>(std::max<TimeMs>(deadline - MonotonicMs(), 0));
      if (left == 0) return Wake::kTimeout;
    }
  }
}

}  // namespace beepline::queue
