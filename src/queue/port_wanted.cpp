#include "queue/port_wanted.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/files/lock_holder.h"

namespace beepline::queue {

namespace fs = std::filesystem;

fs::path PortMarkFolder(const fs::path& queueFolder) { return queueFolder / "ports"; }

fs::path PortMarkFile(const fs::path& folder, std::string_view device) {
  // The device's path in one file name: "/" becomes "%2F" and "%" "%25", so
  // that two devices never share a mark.
  std::string name;
  for (const char c : device) {
    if (c == '/') {
      name += "%2F";
    } else if (c == '%') {
      name += "%25";
    } else {
      name += c;
    }
  }
  return folder / (name + ".wanted");
}

PortWantedMark::PortWantedMark(const fs::path& folder, std::string_view device)
    : m_file(PortMarkFile(folder, device)) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A runner's look takes the lock for a moment, so a few tries are made;
  // a mark that another window holds for the same port (a second settings
  // file) stands already, and is never waited for: the window would freeze.
  constexpr int kTries = 20;
  bool locked = false;
  for (int i = 0; i < kTries && !locked; ++i) {
    locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) break;
    if (!locked) ::usleep(1000);
  }
  if (!locked) {
    ::close(fd);
    return;
  }
  // For a person who looks: which process wants the port.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  m_fd = fd;
}

PortWantedMark::PortWantedMark(PortWantedMark&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_file(std::move(other.m_file)) {}

PortWantedMark& PortWantedMark::operator=(PortWantedMark&& other) noexcept {
  if (this != &other) {
    Drop();
    m_fd = std::exchange(other.m_fd, -1);
    m_file = std::move(other.m_file);
  }
  return *this;
}

void PortWantedMark::Drop() {
  if (m_fd < 0) return;
  // Removed while still locked: a runner that opened it just now finds it
  // unlocked once it is closed, and takes it for the stale mark it is.
  ::unlink(m_file.c_str());
  ::close(m_fd);
  m_fd = -1;
}

bool PortWanted(const fs::path& folder, std::string_view device) {
  const fs::path file = PortMarkFile(folder, device);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // Locked: the process that left it lives and wants the port. A mark of a
  // process that died is unlocked and left alone (its next mark reuses it).
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool PortFreeForQueue(const fs::path& folder, std::string_view device) {
  if (PortWanted(folder, device)) return false;
  return !files::FlockHolder(fs::path(device)).has_value();
}

}  // namespace beepline::queue
