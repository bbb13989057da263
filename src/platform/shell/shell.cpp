#include "platform/shell/shell.h"

#include "shared/text.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace beepline::platform {
namespace {

bool IsNotepad(std::string_view program) { return EqualsIgnoringAsciiCase(program, "NOTEPAD.EXE"); }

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

}  // namespace

bool StartProgram(std::string_view program, std::string_view argument) {
  const std::string executable = Resolve(IsNotepad(program) ? "xdg-open" : std::string(program));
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
      std::signal(SIGXFSZ, SIG_DFL);
      const int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
      }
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

bool OpenHelp(std::string_view anchor) {
  std::string url = FileUrl(HelpPage().string());
  if (!anchor.empty()) url += "#" + std::string(anchor);
  return StartProgram("xdg-open", url);
}

}  // namespace beepline::platform
