// Another process that holds a serial device's lock (flock) under a command
// name of its choosing, as beepline-send, the queue's runner or a terminal
// program would, until the test lets it go.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace beepline::test {

class PortHolder {
 public:
  // Holds device under name (at most 15 characters, as the kernel keeps
  // them) once the constructor returns; Holding() says whether it does.
  PortHolder(const std::string& device, const char* name) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only what a child of a threaded process may do: no allocation.
      ::close(ready[0]);
      ::close(release[1]);
      ::prctl(PR_SET_NAME, name, 0, 0, 0);
      const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
      char any;
      n = ::read(release[0], &any, 1);  // until the test lets go, or ends
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 'n';
    if (m_pid > 0 && ::read(ready[0], &answer, 1) != 1) answer = 'n';
    ::close(ready[0]);
    m_holding = answer == 'y';
  }
  ~PortHolder() { Release(); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool Holding() const { return m_holding; }
  pid_t Pid() const { return m_pid; }

  // The process ends, and its lock with it, before this returns.
  void Release() {
    if (m_release >= 0) ::close(m_release);
    m_release = -1;
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_holding = false;
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_holding = false;
};

}  // namespace beepline::test
