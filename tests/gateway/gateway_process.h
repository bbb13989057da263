// beepline-gateway run as a process of its own, in a folder of its own (the
// settings, the secrets, the queue under XDG_STATE_HOME), its log in a file;
// a line client on a real socket; and Perl's Net::SNPP as a real client.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "queue/folder_store.h"
#include "shared/sjis.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace beepline::test {

namespace fs = std::filesystem;

// Generous: nothing here waits this long unless something is broken.
inline constexpr auto kDeadline = std::chrono::seconds(30);

// Waits until done() holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(kDeadline)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A process with the environment given and its standard output on a pipe,
// standard error into a file.
class Process {
 public:
  Process(std::vector<std::string> args, const std::vector<std::string>& environment,
          const fs::path& errFile) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& add : environment) env.push_back(add);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    m_out = out[0];
  }
  ~Process() {
    if (m_pid > 0 && !m_status) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) ::close(m_out);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return m_pid; }

  // Reads standard output until it holds a whole line that starts with
  // prefix, or it ends; the line without its end, or empty.
  std::string OutputLine(std::string_view prefix) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      std::size_t start = 0;
      for (std::size_t eol; (eol = m_output.find('\n', start)) != std::string::npos;
           start = eol + 1) {
        const std::string line = m_output.substr(start, eol - start);
        if (line.starts_with(prefix)) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return {};
    }
  }
  // All of standard output, once it ends.
  std::string AllOutput() {
    while (ReadSome(static_cast<int>(std::chrono::milliseconds(kDeadline).count()))) {
    }
    return m_output;
  }

  // The exit status (128 + N when a signal N ended it), waiting for it.
  int Wait() {
    if (m_status) return *m_status;
    if (m_pid <= 0) return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_status;
  }
  void Signal(int signal) const {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signal);
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd fd{m_out, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_output;
  std::optional<int> m_status;
};

// A line client on a real socket.
class LineClient {
 public:
  LineClient(const std::string& address, int port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~LineClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Connected() const { return m_fd >= 0; }
  void Send(std::string_view bytes) const {
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // The next reply line ("250 ..."), without its line end; empty when the
  // session ends first.
  std::string Reply() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      if (const std::size_t eol = m_input.find("\r\n"); eol != std::string::npos) {
        std::string line = m_input.substr(0, eol);
        m_input.erase(0, eol + 2);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return {};
    }
  }
  // Whether the gateway closed the session (after what it still had to say).
  bool ClosedByPeer() {
    while (ReadSome(static_cast<int>(std::chrono::milliseconds(kDeadline).count()))) {
    }
    return m_eof;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  bool ReadSome(int timeoutMs) {
    if (m_fd < 0 || m_eof) return false;
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      m_eof = true;
      return false;
    }
    m_input.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int m_fd = -1;
  bool m_eof = false;
  std::string m_input;
};

// A folder with the settings file, the secrets and the queue, and the
// gateway started in it.
class GatewayFolder {
 public:
  // The phone book: Tanaka (NTT DoCoMo group 1) and Suzuki (Tele Message),
  // the alias "ops" for Suzuki; the ports lead nowhere. more: lines of
  // [Gateway].
  void WriteIni(const std::string& gateway = "") const {
    WriteFile(Ini(), sjis::FromUtf8("[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\n"
                                    "COM3=/nonexistent/3\nCOM4=/nonexistent/4\n"
                                    "[AddressList]\nAddressSeting=1\n"
                                    "Address0=Tanaka              0312345678          NTT1 \n"
                                    "Address1=Suzuki              0398765432          TELE1\n"
                                    "[Gateway]\nAlias1=ops:Suzuki\n" +
                                    gateway));
  }
  // A secret file of text with mode.
  fs::path WriteSecret(const std::string& name, const std::string& text, mode_t mode) const {
    const fs::path path = m_path / name;
    WriteFile(path, text);
    ::chmod(path.c_str(), mode);
    return path;
  }

  const fs::path& Path() const { return m_path; }
  fs::path Ini() const { return m_path / "BEEPLINE.INI"; }
  fs::path ErrFile() const { return m_path / "gateway.err"; }
  fs::path Queue() const { return m_path / "state/beepline/queue"; }
  std::string Log() const {
    std::error_code error;
    return fs::exists(ErrFile(), error) ? ReadFile(ErrFile()) : std::string();
  }

  // The active jobs of the queue.
  std::vector<queue::Job> Jobs() const {
    queue::FolderJobStore store(Queue());
    return store.List(queue::JobSet::kActive).jobs;
  }

  // The gateway with args after --ini; environment: more NAME=VALUE.
  std::unique_ptr<Process> Start(std::vector<std::string> args,
                                 std::vector<std::string> environment = {}) const {
    args.insert(args.begin(), {BEEPLINE_GATEWAY_EXE, "--ini", Ini().string()});
    environment.push_back("XDG_STATE_HOME=" + (m_path / "state").string());
    return std::make_unique<Process>(std::move(args), environment, ErrFile());
  }

  // The real port of a started gateway's listener of kind ("snpp"), or 0.
  static int PortOf(Process& process, const std::string& kind) {
    const std::string line = process.OutputLine(kind + " ");
    const std::size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  }

 private:
  TempFolder m_folder{"gateway"};
  fs::path m_path = m_folder.Path();
};

// perl -MNet::SNPP -e script with the port as its first argument; its
// standard output, and its exit status in *status.
inline std::string RunNetSnpp(const std::string& script, int port, const fs::path& errFile,
                              int* status = nullptr,
                              const std::vector<std::string>& environment = {}) {
  Process perl(
      {"perl", "-MNet::SNPP", "-e", "use strict; use warnings; " + script, std::to_string(port)},
      environment, errFile);
  std::string out = perl.AllOutput();
  const int code = perl.Wait();
  if (status) *status = code;
  return out;
}

}  // namespace beepline::test
