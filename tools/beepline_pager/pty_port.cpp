#include "tools/beepline_pager/pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace beepline::pager {

PtyPort::PtyPort() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
    m_error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
    return;
  }
  char name[256] = {};
  if (::ptsname_r(m_master, name, sizeof name) != 0) {
    m_error = "cannot name the pseudo-terminal";
    ::close(m_master);
    m_master = -1;
    return;
  }
  m_slaveName = name;
  m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    ::tcsetattr(m_slave, TCSANOW, &tio);
  }
}

PtyPort::~PtyPort() {
  Unlink();
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

namespace {

// Whether target is the name of a pseudo-terminal slave as ptsname gives
// it: what only a simulator's link leads to.
bool IsPtySlaveName(std::string_view target) {
  constexpr std::string_view kPts = "/dev/pts/";
  if (!target.starts_with(kPts) || target.size() == kPts.size()) return false;
  target.remove_prefix(kPts.size());
  return target.find_first_not_of("0123456789") == std::string_view::npos;
}

// The start of a file, at most 64 bytes.
std::string Head(int fd) {
  char buffer[64];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Whether text is what a lock file holds: a pid and a line end.
bool IsPidLine(std::string_view text) {
  return text.size() >= 2 && text.back() == '\n' &&
         text.substr(0, text.size() - 1).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string PtyPort::Lock(const std::string& path, const std::string& link) {
  const std::string notOurs = path + " is no lock file of beepline-pager; it is left alone";
  // A few turns: the lock's last owner may remove the file between the open
  // and the flock here, and then the lock is on a file nobody else sees.
  for (int turn = 0; turn < 10; ++turn) {
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == ELOOP) return notOurs;
      return "cannot make the lock file " + path + ": " + std::strerror(errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return notOurs;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      std::string pid = Head(fd);
      ::close(fd);
      if (error != EWOULDBLOCK) return "cannot lock " + path + ": " + std::strerror(error);
      if (!IsPidLine(pid)) return link + " is the line of another beepline-pager, still running";
      pid.pop_back();
      return link + " is the line of another beepline-pager (pid " + pid + "), still running";
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      ::close(fd);
      continue;
    }
    // A file of the user's that happens to have the name is not taken.
    if (const std::string old = Head(fd); !old.empty() && !IsPidLine(old)) {
      ::close(fd);
      return notOurs;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const std::string why = std::strerror(errno);
      ::unlink(path.c_str());
      ::close(fd);
      return "cannot write the lock file " + path + ": " + why;
    }
    m_lockFd = fd;
    m_lockPath = path;
    return {};
  }
  return "cannot lock " + path + ": it keeps being replaced";
}

void PtyPort::Unlock() {
  if (m_lockFd < 0) return;
  // Removed while it is still held, so that nobody takes a lock on a file
  // that is on its way out.
  ::unlink(m_lockPath.c_str());
  ::close(m_lockFd);
  m_lockFd = -1;
  m_lockPath.clear();
}

std::string PtyPort::Link(const std::string& link) {
  if (std::string error = Lock(link + ".lock", link); !error.empty()) return error;
  const auto refuse = [this](std::string why) {
    Unlock();
    return why;
  };
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) {
      return refuse(link + " exists and is no symbolic link; it is left alone");
    }
    char target[4096] = {};
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    const std::string_view leadsTo(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!IsPtySlaveName(leadsTo)) {
      return refuse(link + " leads to " + std::string(leadsTo) +
                    ", not to the pseudo-terminal of an earlier run; it is left alone");
    }
  } else if (errno != ENOENT) {
    return refuse("cannot look at " + link + ": " + std::strerror(errno));
  }
  // A new link under a temporary name, renamed over the old one, so the
  // path never leads to nothing while an old link is replaced.
  const std::string temporary = link + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(m_slaveName.c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), link.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return refuse("cannot make the link " + link + ": " + why);
  }
  m_link = link;
  return {};
}

void PtyPort::Unlink() {
  if (!m_link.empty()) {
    char target[256] = {};
    const ssize_t n = ::readlink(m_link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_slaveName) {
      ::unlink(m_link.c_str());
    }
    m_link.clear();
  }
  Unlock();
}

}  // namespace beepline::pager
