#include "pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace beepline::pager {

PtyPort::PtyPort() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    return;
  }
  char name[256] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    error_ = "cannot name the pseudo-terminal";
    ::close(master_);
    master_ = -1;
    return;
  }
  slaveName_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  if (slave_ >= 0 && ::tcgetattr(slave_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    ::tcsetattr(slave_, TCSANOW, &tio);
  }
}

PtyPort::~PtyPort() {
  Unlink();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

std::string PtyPort::Link(const std::string& link) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (fs::exists(status) && !fs::is_symlink(status)) {
    return link + " exists and is no symbolic link; it is left alone";
  }
  // A new link under a temporary name, renamed over the old one, so the
  // path never leads to nothing while an old link is replaced.
  const std::string temporary = link + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(slaveName_.c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), link.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return "cannot make the link " + link + ": " + why;
  }
  link_ = link;
  return {};
}

void PtyPort::Unlink() {
  if (link_.empty()) return;
  char target[256] = {};
  const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slaveName_) {
    ::unlink(link_.c_str());
  }
  link_.clear();
}

}  // namespace beepline::pager
