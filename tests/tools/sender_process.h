// beepline-send run as a process of its own, as a script runs it: its
// arguments, standard input, working folder, and the end signals at their
// defaults; standard output and error collected while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace beepline::test {

// The waits of the sender's test runs: codes 1 s after the dial, hang-up 1 s
// later, and the modem told to echo.
inline constexpr const char* kShortWaits =
    "ExtCommand=ATE1\nAlertTime=1\nOffTime=0\nAlertTime2=1\nOffTime2=0\nDefaultOffTime=1\n";

// A BEEPLINE.INI for the sender (UTF-8; write it as CP932): COM1 is com1, the
// other ports lead nowhere; setting holds the lines of [Setting], more
// further sections.
inline std::string SenderIni(const std::string& com1, const std::string& setting,
                             const std::string& more) {
  return "[Ports]\nCOM1=" + com1 +
         "\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\nCOM4=/nonexistent/4\n[Setting]\n" + setting +
         more;
}

// A Tool's standard output closed, for stdoutFd.
inline constexpr int kClosedStream = -2;

// The tool under test: BEEPLINE_SEND_EXE, which the test's build defines.
class Tool {
 public:
  // stderrFd: where its standard error goes (-1: a pipe that Err() reads);
  // stdoutFd the same for its standard output, or kClosedStream.
  explicit Tool(std::vector<std::string> args, const std::string& input = "",
                const std::filesystem::path& workdir = {}, int stderrFd = -1, int stdoutFd = -1) {
    args.insert(args.begin(), BEEPLINE_SEND_EXE);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (stdoutFd == kClosedStream) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : out[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : err[1], 2);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    // The end signals as a shell gives them, whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    [[maybe_unused]] const ssize_t w = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    m_out = out[0];
    m_err = err[0];
  }
  ~Tool() {
    if (m_pid > 0 && m_status < 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_out);
    ::close(m_err);
  }

  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  pid_t Pid() const { return m_pid; }
  // The exit status, waiting up to timeoutMs; -1 when it did not end (it is
  // killed) or was killed by a signal.
  int Wait(int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_status < 0) {
      Drain();
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "beepline-send did not end";
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Drain();
    return m_status;
  }
  const std::string& Out() const { return m_outText; }
  const std::string& Err() const { return m_errText; }
  // Standard error so far, while it runs.
  const std::string& ErrNow() {
    Drain();
    return m_errText;
  }

 private:
  void Drain() {
    for (auto [fd, text] : {std::pair{m_out, &m_outText}, std::pair{m_err, &m_errText}}) {
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  int m_status = -1;
  std::string m_outText;
  std::string m_errText;
};

}  // namespace beepline::test
