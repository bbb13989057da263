// How fast beepline-pager answers on its pty: from the end of a command line
// ("AT" and CR written by the test's end of the line) to the last byte of
// its answer "\r\nOK\r\n", over 20,000 lines, echo off; and the same for a
// dial with ";" ("ATDT0312345678;") and its hang-up. Goal: under 1 ms.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Reads from fd until the bytes read end with expected; false after 1 s.
bool ReadUntil(int fd, const std::string& expected) {
  std::string got;
  while (got.size() < expected.size() ||
         got.compare(got.size() - expected.size(), expected.size(), expected) != 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

struct Result {
  const char* what;
  std::vector<double> us;
};

void Report(Result& r) {
  std::sort(r.us.begin(), r.us.end());
  const auto at = [&r](std::size_t percent) { return r.us[percent * (r.us.size() - 1) / 100]; };
  std::printf("%-34s %7zu lines  min %7.1f us  median %7.1f us  p99 %7.1f us  max %8.1f us  %s\n",
              r.what, r.us.size(), r.us.front(), at(50), at(99), r.us.back(),
              at(99) < 1000 ? "p99 under 1 ms: met" : "p99 under 1 ms: NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const beepline::test::TempFolder dir("bench-pager");
  fs::create_directories(dir / "config" / "beepline");
  // Like every run here: ports that lead nowhere.
  std::ofstream(dir / "config" / "beepline" / "BEEPLINE.INI")
      << "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
         "COM4=/nonexistent/4\n";
  const std::string link = (dir / "modem").string();

  // Its records go to a file: a pipe nobody reads would fill up.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "records").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string exe = BEEPLINE_PAGER_EXE, noWindow = "--no-window", linkOption = "--link",
              linkPath = link, ring = "--ring-time", zero = "0";
  std::vector<char*> args = {exe.data(),      noWindow.data(), linkOption.data(),
                             linkPath.data(), ring.data(),     zero.data(),
                             nullptr};
  std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
  std::vector<char*> env = {config.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), env.data()) != 0) return 1;
  for (int i = 0; i < 500 && !fs::is_symlink(link); ++i) ::usleep(10000);

  const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  int status = 0;
  if (fd < 0 || ::write(fd, "ATE0\r", 5) != 5 || !ReadUntil(fd, "\r\nOK\r\n")) {
    std::fprintf(stderr, "no answer from beepline-pager on %s\n", link.c_str());
    status = 1;
  }

  Result at{"AT -> OK", {}};
  Result dial{"ATDT0312345678; -> OK", {}};
  Result hangUp{"ATH0 -> OK", {}};
  const auto timed = [fd](const std::string& line, Result& r) {
    const Clock::time_point start = Clock::now();
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    if (!ReadUntil(fd, "\r\nOK\r\n")) return false;
    r.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return true;
  };
  for (int i = 0; status == 0 && i < lines; ++i) {
    if (!timed("AT\r", at)) status = 1;
    if (i % 10 == 0 && (!timed("ATDT0312345678;\r", dial) || !timed("ATH0\r", hangUp))) status = 1;
  }
  if (status != 0) std::fprintf(stderr, "beepline-pager stopped answering\n");
  if (status == 0) {
    Report(at);
    Report(dial);
    Report(hangUp);
  }
  if (fd >= 0) ::close(fd);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return status;
}
