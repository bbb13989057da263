// Start-up time to the first shown main window and peak memory of Beepline,
// side by side with a minimal Qt 6 main window, in one run.
//
// Each program is started several times; the time runs from just before the
// fork to the moment the program reports its window shown, and the memory is
// the child's peak resident set (wait4). COM1..COM4 lead to a pseudo-terminal
// in a throw-away configuration folder, so no real serial port is touched.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/modem_config.h"

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
  double ms;
  long peakKb;
};

bool RunOnce(const std::string& program, Run& run) {
  int out[2];
  if (pipe(out) != 0) return false;
  const long long start = NowNs();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buffer[64] = {};
  ssize_t n = 0, got = 0;
  while ((n = read(out[0], buffer + got, sizeof buffer - 1 - got)) > 0) got += n;
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got == 0) return false;
  run.ms = static_cast<double>(std::atoll(buffer) - start) / 1e6;
  run.peakKb = usage.ru_maxrss;
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;

  // A configuration folder of its own, with the serial ports on a pty; the
  // programs inherit it. bell.log, if any, goes there too.
  beepline::bench::ModemConfig config("bench-startup");
  if (!config.Ok()) return 1;
  std::filesystem::current_path(config.Folder());

  struct Program {
    const char* label;
    std::string path;
    std::vector<double> ms;
    long peakKb = 0;
  } programs[] = {{"minimal Qt 6 window", (here / "startup_qt_minimal").string()},
                  {"Beepline", (here / "startup_beepline").string()}};

  for (int i = 0; i < runs; ++i) {
    for (Program& p : programs) {
      Run run{};
      if (!RunOnce(p.path, run)) {
        std::fprintf(stderr, "%s failed to start\n", p.label);
        return 1;
      }
      p.ms.push_back(run.ms);
      p.peakKb = std::max(p.peakKb, run.peakKb);
      char drain[4096];
      while (read(config.Master(), drain, sizeof drain) > 0) {
      }
    }
  }

  std::printf("%-22s %12s %12s %12s %14s\n", "program", "min ms", "median ms", "max ms",
              "peak RSS KiB");
  for (const Program& p : programs) {
    std::printf("%-22s %12.1f %12.1f %12.1f %14ld\n", p.label,
                *std::min_element(p.ms.begin(), p.ms.end()), Median(p.ms),
                *std::max_element(p.ms.begin(), p.ms.end()), p.peakKb);
  }
  const double timeRatio = Median(programs[1].ms) / Median(programs[0].ms);
  const double memoryRatio =
      static_cast<double>(programs[1].peakKb) / static_cast<double>(programs[0].peakKb);
  std::printf("ratio Beepline / minimal: time %.2f (goal <= 1.5), memory %.2f (goal <= 1.3)\n",
              timeRatio, memoryRatio);
  return 0;
}
