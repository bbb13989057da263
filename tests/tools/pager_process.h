// beepline-pager run as a process of its own, its standard output read
// without blocking: the lines it prints, the calls among them.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace beepline::test {

// The lines the simulator prints, read without blocking.
class PagerProcess {
 public:
  explicit PagerProcess(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_out = fds[0];
  }
  PagerProcess(const PagerProcess&) = delete;
  PagerProcess& operator=(const PagerProcess&) = delete;
  ~PagerProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }
  // The "call" lines printed so far, waiting up to timeoutMs for count of them.
  std::vector<std::string> Calls(std::size_t count, int timeoutMs) {
    ReadUntil([&] { return Lines("call\t").size() >= count; }, timeoutMs);
    return Lines("call\t");
  }
  // The first line it printed (the path of its line), waiting up to
  // timeoutMs for it; "" when none came.
  std::string FirstLine(int timeoutMs) {
    ReadUntil([&] { return m_text.find('\n') != std::string::npos; }, timeoutMs);
    const std::size_t eol = m_text.find('\n');
    return eol == std::string::npos ? "" : m_text.substr(0, eol);
  }
  bool Started() const { return m_pid > 0; }
  // Ends it at once, as a crash would: its line goes away mid-call.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  void ReadUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) break;
        m_text.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t eol; (eol = m_text.find('\n', at)) != std::string::npos; at = eol + 1) {
      const std::string line = m_text.substr(at, eol - at);
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
};

}  // namespace beepline::test
