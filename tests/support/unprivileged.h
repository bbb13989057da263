// Running a piece of a test as a user without privileges.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace beepline::test {

// The exit status of a child that could not become an unprivileged user.
inline constexpr int kCannotDropPrivileges = 77;

// Runs body in a child process as user nobody when the test runs as root
// (root ignores file permissions, so a read-only folder would not be one)
// and returns the child's exit status: body's result, or
// kCannotDropPrivileges.
inline int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(kCannotDropPrivileges);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace beepline::test
