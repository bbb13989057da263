#include "platform/shell/shell.h"

#include "shared/text.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace beepline::platform {
namespace {

// The full path of program: itself when it holds a '/', else the first
// executable of that name on PATH; empty when there is none.
std::string Resolve(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) {
    return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

// What the started program's watcher tells the program: how the opener ended
// and how long it ran.
struct OpenerReport {
  int status = 0;  // as waitpid gives it
  std::int64_t elapsedMs = 0;
};

std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// In a child about to exec: the defaults back for the signals the program
// ignores, standard input and output away from the program's terminal
// (standard error stays, so that a complaint reaches whoever reads it).
void PrepareForExec() {
  std::signal(SIGXFSZ, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
  const int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
  }
}

}  // namespace

bool IsDefaultEditor(std::string_view program) {
  return EqualsIgnoringAsciiCase(program, "NOTEPAD.EXE");
}

bool StartProgram(std::string_view program, std::string_view argument) {
  const std::string executable =
      Resolve(IsDefaultEditor(program) ? "xdg-open" : std::string(program));
  if (executable.empty()) return false;
  const std::string arg(argument);

  // Fork twice so that the program is not our child (no zombie, no wait);
  // the pipe reports whether exec worked: it closes on exec, or carries errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // The program ignores the file-size signal for its own saves; the
      // editor gets the default back.
      PrepareForExec();
      char* const argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>(arg.c_str()),
                            nullptr};
      ::execv(executable.c_str(), argv);
      const int error = errno;
      [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

std::filesystem::path HelpPageFor(const std::filesystem::path& folder) {
  const std::filesystem::path candidates[] = {
      folder / "help",
      folder / BEEPLINE_INSTALLED_HELP_DIR,
  };
  std::error_code ec;
  for (const std::filesystem::path& dir : candidates) {
    const auto page = (dir / "beepline.html").lexically_normal();
    if (std::filesystem::is_regular_file(page, ec)) return page;
  }
  return std::filesystem::path(BEEPLINE_SOURCE_HELP_DIR) / "beepline.html";
}

std::filesystem::path HelpPage() { return HelpPageFor(ExecutableDirectory()); }

namespace {

// A file path as the path of a file: URL, every byte that may not stand
// there as it is percent-encoded (a folder name with a blank or a '#').
std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
        std::string_view("/-._~").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 0x0F];
    }
  }
  return url;
}

}  // namespace

std::optional<DesktopOpening> DesktopOpening::Start(std::string_view target) {
  const std::string executable = Resolve("xdg-open");
  if (executable.empty()) return std::nullopt;
  const std::string arg(target);

  // The first child only makes the watcher and ends, so that nothing is
  // this process's child for long. The watcher waits for the opener and
  // writes one OpenerReport into the pipe; the program reads it when it
  // looks. Only async-signal-safe calls run between fork and exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::setsid();
    const pid_t watcher = ::fork();
    if (watcher == 0) {
      // The watcher may live as long as the viewer. It keeps nothing of the
      // program's but the report's end: a serial port it held would stay
      // open and locked after Beepline closed it.
      const int out = 3;
      if (::dup2(report[1], out) < 0) ::_exit(1);
      ::fcntl(out, F_SETFD, FD_CLOEXEC);
      if (::close_range(out + 1, ~0U, 0) != 0) {
        for (int fd = out + 1; fd < 65536; ++fd) ::close(fd);
      }
      // A program that has ended meanwhile is no reader: the report is lost.
      std::signal(SIGPIPE, SIG_IGN);
      const std::int64_t start = MonotonicMs();
      const pid_t opener = ::fork();
      if (opener == 0) {
        PrepareForExec();
        char* const argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>(arg.c_str()),
                              nullptr};
        ::execv(executable.c_str(), argv);
        ::_exit(127);
      }
      OpenerReport done;
      if (opener < 0) {
        done.status = 127 << 8;  // as if exec had failed
      } else {
        while (::waitpid(opener, &done.status, 0) < 0 && errno == EINTR) {
        }
      }
      done.elapsedMs = MonotonicMs() - start;
      [[maybe_unused]] const ssize_t n = ::write(out, &done, sizeof done);
      ::_exit(0);
    }
    ::_exit(watcher < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ::close(report[0]);
    return std::nullopt;
  }
  ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
  return DesktopOpening(report[0], std::chrono::steady_clock::now());
}

DesktopOpening::DesktopOpening(DesktopOpening&& other) noexcept
    : m_report(std::exchange(other.m_report, -1)),
      m_started(other.m_started),
      m_state(other.m_state) {}

DesktopOpening& DesktopOpening::operator=(DesktopOpening&& other) noexcept {
  if (this != &other) {
    if (m_report >= 0) ::close(m_report);
    m_report = std::exchange(other.m_report, -1);
    m_started = other.m_started;
    m_state = other.m_state;
  }
  return *this;
}

DesktopOpening::~DesktopOpening() {
  if (m_report >= 0) ::close(m_report);
}

void DesktopOpening::Decide(State state) {
  m_state = state;
  if (m_report >= 0) ::close(m_report);
  m_report = -1;
}

DesktopOpening::State DesktopOpening::Poll() {
  if (m_state != State::kWorking || m_report < 0) return m_state;
  OpenerReport done;
  ssize_t n;
  do {
    n = ::read(m_report, &done, sizeof done);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof done)) {
    const bool failed = !WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0;
    const bool early = done.elapsedMs <= kDecisionTime.count();
    Decide(failed && early ? State::kNothingCanOpen : State::kOpened);
  } else if (n >= 0) {
    Decide(State::kOpened);  // the watcher is gone without a word: nothing to tell
  } else if (std::chrono::steady_clock::now() - m_started > kDecisionTime) {
    Decide(State::kOpened);  // still at work: a viewer is showing the file
  }
  return m_state;
}

std::optional<DesktopOpening> OpenHelp(std::string_view anchor) {
  std::string url = FileUrl(HelpPage().string());
  if (!anchor.empty()) url += "#" + std::string(anchor);
  return DesktopOpening::Start(url);
}

}  // namespace beepline::platform
