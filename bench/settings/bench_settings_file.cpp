// The profile file over whole runs of the program on the Qt backend, each run
// in a child process of its own (peak memory is per process), side by side
// with its reference in one run:
//
// - Reads and rewrites: how often one start and shut-down reads and rewrites
//   BEEPLINE.INI, counted with inotify (opens of the file, new files renamed
//   over it). Goal: two reads, one rewrite.
// - Shut-down: closing the main window through the end of ExitInstance,
//   with its write and fsync, against closing an empty Qt main window.
//   Goal: within 2 ms of it (medians).
// - Unknown lines: start and shut-down with 30 k to 300 k unknown lines in
//   front of the program's sections. Goals: time per line at 300 k at most
//   one and a half times that at 30 k (linear), and peak memory above the
//   run with the small file at most twice the file's size.
//
// COM1..COM4 lead to a pseudo-terminal in a throw-away configuration folder.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "bench/support/modem_config.h"
#include "platform/files/files.h"
#include "platform/profile/private_profile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
  double ms = 0;    // from the child's mark to the end of the child process
  long peakKb = 0;  // its peak resident set
  bool ok = false;
};

using Mark = std::function<void()>;

// Runs body in a child process. body calls mark at the moment the time starts
// and returns false on failure; the time ends when the child process has
// ended, all of its clean-up included.
Outcome InChild(const std::function<bool(const Mark&)>& body) {
  int pipeFd[2];
  Outcome outcome;
  if (pipe(pipeFd) != 0) return outcome;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFd[0]);
    const Mark mark = [fd = pipeFd[1]] {
      const std::int64_t now = Clock::now().time_since_epoch().count();
      [[maybe_unused]] const ssize_t n = write(fd, &now, sizeof now);
    };
    const bool ok = body(mark);
    _exit(ok ? 0 : 1);
  }
  close(pipeFd[1]);
  std::int64_t marked = 0;
  const bool got = read(pipeFd[0], &marked, sizeof marked) == sizeof marked;
  close(pipeFd[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::int64_t ended = Clock::now().time_since_epoch().count();
  outcome.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.ms = static_cast<double>(ended - marked) / 1e6;
  outcome.peakKb = usage.ru_maxrss;
  return outcome;
}

// One run of the program; mark at the shut-down (closing the main window),
// or at the start when wholeRun.
bool BeeplineRun(const Mark& mark, bool wholeRun) {
  if (wholeRun) mark();
  beepline::QtStartup startup;
  beepline::CBeeplineApp app({beepline::profile::DefaultProfilePath(), "bell.log"});
  if (!app.InitInstance()) return false;
  QApplication::processEvents();
  if (!wholeRun) mark();
  app.Frame()->Close();
  app.ExitInstance();
  return true;
}
bool BeeplineShutDown(const Mark& mark) { return BeeplineRun(mark, false); }
bool BeeplineWholeRun(const Mark& mark) { return BeeplineRun(mark, true); }

// The same for an empty Qt main window: shown, then closed, and the program ends.
bool EmptyWindowShutDown(const Mark& mark) {
  int argc = 1;
  char name[] = "empty";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  auto* window = new QMainWindow;
  window->show();
  QApplication::processEvents();
  mark();
  window->close();
  delete window;
  QApplication::processEvents();
  return true;
}

// What one fsync of a small new file costs on this disk, beside the rest.
double FsyncMs(const fs::path& folder) {
  const fs::path probe = folder / "fsync-probe";
  const Clock::time_point start = Clock::now();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  [[maybe_unused]] const ssize_t n = ::write(fd, "probe\n", 6);
  ::fsync(fd);
  ::close(fd);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  fs::remove(probe);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The ports section first (the benchmark's own), then unknown lines of another
// program, then the sections of a previous run of Beepline.
void WriteProfile(const fs::path& file, const std::string& ports, int unknownLines,
                  const std::string& settings) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ports << "[OtherProgram]\n";
  for (int i = 0; i < unknownLines; ++i) {
    out << "Entry" << i << "=some value that another program keeps here\n";
  }
  out << settings;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  beepline::bench::ModemConfig config("bench-settings-file");
  if (!config.Ok()) return 1;
  fs::current_path(config.Folder());
  const fs::path file = beepline::profile::DefaultProfilePath();
  const std::string ports = beepline::files::ReadWholeFile(file).value_or("");
  bool met = true;

  // A first run writes the program's sections; later runs start from them.
  if (!InChild(BeeplineShutDown).ok) return 1;
  std::string settings = beepline::files::ReadWholeFile(file).value_or("");
  settings.erase(0, ports.size());

  // Reads and rewrites of the file in one run.
  {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Opens and closes alternate, so that no two opens merge into one event.
    inotify_add_watch(watch, file.parent_path().c_str(),
                      IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_MOVED_TO);
    if (!InChild(BeeplineShutDown).ok) return 1;
    int opens = 0, renames = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && file.filename() == event->name) {
          opens += (event->mask & IN_OPEN) != 0;
          renames += (event->mask & IN_MOVED_TO) != 0;
        }
        p += sizeof(inotify_event) + event->len;
      }
    }
    close(watch);
    const bool ok = opens == 2 && renames == 1;
    met = met && ok;
    std::printf("one run: %d reads, %d rewrites of BEEPLINE.INI; goal 2 and 1: %s\n", opens,
                renames, ok ? "met" : "NOT met");
  }

  // Shut-down against an empty Qt window, alternating, and the fsync that
  // the one write needs beside them.
  {
    std::vector<double> beepline, empty, fsyncs;
    for (int i = 0; i < runs; ++i) {
      const Outcome b = InChild(BeeplineShutDown);
      const Outcome e = InChild(EmptyWindowShutDown);
      if (!b.ok || !e.ok) return 1;
      beepline.push_back(b.ms);
      empty.push_back(e.ms);
      fsyncs.push_back(FsyncMs(config.Folder()));
    }
    const double difference = Median(beepline) - Median(empty);
    const bool ok = difference <= 2.0;
    met = met && ok;
    std::printf(
        "shut-down to the end of the process, median of %d: Beepline %.2f ms, empty Qt "
        "window %.2f ms, difference %.2f ms (one fsync on this disk: %.2f ms); goal "
        "within 2 ms: %s\n",
        runs, Median(beepline), Median(empty), difference, Median(fsyncs), ok ? "met" : "NOT met");
  }

  // Unknown lines: time and memory against the file's size.
  {
    WriteProfile(file, ports, 0, settings);
    std::vector<double> small;
    long smallKb = 0;
    for (int i = 0; i < 5; ++i) {
      const Outcome o = InChild(BeeplineWholeRun);
      if (!o.ok) return 1;
      smallKb = smallKb == 0 ? o.peakKb : std::min(smallKb, o.peakKb);
    }
    std::printf("%10s %12s %14s %14s %16s %10s\n", "unknown", "file KiB", "start+stop ms",
                "us per line", "peak above KiB", "x file");
    double perLineFirst = 0, perLineLast = 0, worstMemory = 0;
    for (const int lines : {30'000, 100'000, 200'000, 300'000}) {
      WriteProfile(file, ports, lines, settings);
      const double kib = static_cast<double>(fs::file_size(file)) / 1024.0;
      std::vector<double> ms;
      long peakKb = 0;
      for (int i = 0; i < 5; ++i) {
        const Outcome o = InChild(BeeplineWholeRun);
        if (!o.ok) return 1;
        ms.push_back(o.ms);
        peakKb = peakKb == 0 ? o.peakKb : std::min(peakKb, o.peakKb);
        WriteProfile(file, ports, lines, settings);  // the same file for every run
      }
      const double perLine = 1000.0 * Median(ms) / lines;
      const double above = static_cast<double>(peakKb - smallKb);
      if (perLineFirst == 0) perLineFirst = perLine;
      perLineLast = perLine;
      worstMemory = std::max(worstMemory, above / kib);
      std::printf("%10d %12.0f %14.1f %14.3f %16.0f %10.2f\n", lines, kib, Median(ms), perLine,
                  above, above / kib);
    }
    const bool linear = perLineLast <= 1.5 * perLineFirst;
    const bool memory = worstMemory <= 2.0;
    met = met && linear && memory;
    std::printf("time per line 300 k / 30 k: %.2f; goal at most 1.5: %s\n",
                perLineLast / perLineFirst, linear ? "met" : "NOT met");
    std::printf(
        "peak memory above the small file: at most %.2f times the file; goal at most 2: "
        "%s\n",
        worstMemory, memory ? "met" : "NOT met");
  }
  std::printf("settings file goals: %s\n", met ? "met" : "NOT met");
  return 0;
}
