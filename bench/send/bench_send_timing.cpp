// The timing of a real send: the whole program on the Qt backend with its
// real timers, the serial line on a pseudo-terminal, default settings and a
// prefix command, with every processor kept busy by spinning threads.
//
// A reader thread stamps every command line as it arrives at the pty master;
// the report compares each line with its moment from the prefix line, the
// start of the sequence: the dial line at 3.5 s, the code line at 21.5 s
// (AlertTime 18), the hang-up at 33.5 s (OffTime 2 + DefaultOffTime 10).
// Goal: every step within 1 ms of its moment, over ten sends. One send
// takes 33.5 s; the number of sends is the first argument (default 10), the
// number of spinning threads the second (default half the processors).
//
// Beside the program, in the same run and under the same load, two bare
// references: threads at normal priority that write the same four lines,
// each to a pty of its own, at the same absolute moments from their own
// start line, stamped by the same kind of far-end reader. The first sleeps
// to each moment (clock_nanosleep on the monotonic clock); the second sleeps
// to 2 ms before it and waits the rest out on the clock, as the program's
// deadline timer does, so it shows the floor of the pty's own path on this
// machine. The report prints the three tables and the program's ratio to
// each.
//
// In the same run, beepline-send sends the same message as often, one run
// after another, to a pty of its own whose far end answers every line with
// OK as a modem that talks does (so the tool listens to it between its
// steps), with the same settings. Its table is measured in the same way,
// from its prefix line, and set beside the references.
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "bench/support/cpu_load.h"
#include "bench/support/modem_config.h"
#include "composer/composer_form.h"
#include "resources/composer_resources.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Every line that reaches the modem, with the moment its line end arrived;
// with answer, each line is answered "OK" after it has been stamped.
class ModemRecorder {
 public:
  explicit ModemRecorder(int master, bool answer = false)
      : m_master(master), m_answer(answer), m_thread([this] { Run(); }) {}
  ~ModemRecorder() {
    m_stop = true;
    m_thread.join();
  }
  struct Line {
    std::string text;
    Clock::time_point at;
  };
  std::vector<Line> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_lines, {});
  }

 private:
  void Run() {
    // The far end is the measuring instrument: where the system allows it,
    // it runs at a real-time priority, so that the load beside the program
    // does not delay its time stamps. It only ever waits in poll.
    sched_param priority{};
    priority.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::string partial;
    while (!m_stop) {
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(m_master, buffer, sizeof buffer);
      const Clock::time_point now = Clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        partial += buffer[i];
        if (buffer[i] == '\n') {
          {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({std::exchange(partial, {}), now});
          }
          if (m_answer) {
            [[maybe_unused]] const ssize_t w = write(m_master, "\r\nOK\r\n", 6);
          }
        }
      }
    }
  }
  int m_master;
  bool m_answer;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<Line> m_lines;
  std::thread m_thread;
};

// beepline-send, run after run, on a pty of its own with a modem that
// answers; its configuration maps COM1 to that pty and the others nowhere.
class ToolSender {
 public:
  ToolSender(int runs, const std::filesystem::path& folder) : m_folder(folder) {
    char slave[256] = {};
    int slaveFd = -1;
    if (openpty(&m_master, &slaveFd, slave, nullptr, nullptr) != 0) return;
    m_slave = slaveFd;
    std::ofstream(m_folder / "tool.ini")
        << "[Ports]\nCOM1=" << slave
        << "\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\nCOM4=/nonexistent/4\n"
           "[Setting]\nExtCommand=ATE0\n";
    m_recorder.emplace(m_master, true);
    m_thread = std::thread([this, runs] { Run(runs); });
  }
  ~ToolSender() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_recorder.reset();
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
  }
  bool Ok() const { return m_slave >= 0 && m_failures == 0; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<ModemRecorder::Line> Take() { return m_recorder->Take(); }

 private:
  void Run(int runs) {
    const std::string ini = (m_folder / "tool.ini").string();
    const std::string log = (m_folder / "tool-bell.log").string();
    for (int run = 0; run < runs && !m_stop; ++run) {
      std::vector<std::string> args = {BEEPLINE_SEND_EXE, "--ini",      ini,  "--log", log,
                                       "--quiet",         "0312345678", "ABC"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      int status = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
          waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "beepline-send run %d failed (status %d)\n", run, status);
        ++m_failures;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  std::filesystem::path m_folder;
  int m_master = -1;
  int m_slave = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_failures{0};
  std::optional<ModemRecorder> m_recorder;
  std::thread m_thread;
};

// A reference: the same lines at the same moments, from a bare thread that
// sleeps to finalStretch before each moment and spins on the clock from there.
class ReferenceSender {
 public:
  ReferenceSender(int runs, std::chrono::nanoseconds finalStretch) : m_finalStretch(finalStretch) {
    int slave = -1;
    if (openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) return;
    m_slave = slave;
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    m_recorder.emplace(m_master);
    m_thread = std::thread([this, runs] { Run(runs); });
  }
  ~ReferenceSender() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_recorder.reset();
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
  }
  bool Ok() const { return m_slave >= 0; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<ModemRecorder::Line> Take() { return m_recorder->Take(); }

 private:
  void Write(std::string_view line) const {
    // A pty takes a short line at once; a failure only shows as a missing
    // line in the report.
    [[maybe_unused]] const ssize_t n = write(m_slave, line.data(), line.size());
  }
  void Run(int runs) {
    constexpr long kOffsetsMs[] = {3500, 21500, 33500};
    for (int run = 0; run < runs && !m_stop; ++run) {
      Write("ATE0\r\n");
      timespec start{};
      clock_gettime(CLOCK_MONOTONIC, &start);
      for (const long offset : kOffsetsMs) {
        const long long due = Ns(start) + offset * 1000000LL;
        const long long wake = due - m_finalStretch.count();
        const timespec at{static_cast<time_t>(wake / 1000000000LL),
                          static_cast<long>(wake % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        for (timespec now = start; Ns(now) < due;) clock_gettime(CLOCK_MONOTONIC, &now);
        Write("ATDT0312345678\r\n");
      }
      // About the pause between two of the program's sends.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  static long long Ns(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

  std::chrono::nanoseconds m_finalStretch;
  int m_master = -1;
  int m_slave = -1;
  std::atomic<bool> m_stop{false};
  std::optional<ModemRecorder> m_recorder;
  std::thread m_thread;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  const char* step;
  double schedule;  // ms from the prefix line
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const int spinners = argc > 2 ? std::atoi(argv[2]) : 0;
  beepline::bench::ModemConfig config("bench-send", "[Setting]\nExtCommand=ATE0\n");
  if (!config.Ok()) return 1;
  beepline::QtStartup startup;
  beepline::CBeeplineApp app(
      {beepline::profile::DefaultProfilePath(), config.Folder() / "bell.log"});
  if (!app.InitInstance()) return 1;
  ModemRecorder modem(config.Master());
  const beepline::bench::CpuLoad load(spinners > 0
                                          ? static_cast<unsigned>(spinners)
                                          : std::max(1U, std::thread::hardware_concurrency() / 2));

  // The closing message box answers itself, as a user would click OK.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  closer.start(50);

  Stats stats[] = {{"prefix -> dial line", 3500, {}},
                   {"prefix -> code line", 21500, {}},
                   {"prefix -> hang-up line", 33500, {}}};
  // The references start with the first send and run beside all of them.
  std::optional<ReferenceSender> sleeper;
  std::optional<ReferenceSender> finisher;
  std::optional<ToolSender> tool;
  int run = 0;
  std::function<void()> sendOnce = [&] {
    if (!sleeper) {
      sleeper.emplace(runs, std::chrono::nanoseconds::zero());
      finisher.emplace(runs, std::chrono::milliseconds(2));
      tool.emplace(runs, config.Folder());
    }
    modem.Take();
    beepline::CBeeplineView& form = *app.View();
    form.UserSetText(beepline::res::kIdcNumber, "0312345678");
    form.UserSetText(beepline::res::kIdcMessage, "ABC");
    form.UserClick(beepline::res::kIdcSend);  // returns when the send has ended
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto lines = modem.Take();
    if (lines.size() != 4) {
      std::fprintf(stderr, "run %d: %zu lines at the modem\n", run, lines.size());
    } else {
      for (int step = 0; step < 3; ++step) {
        stats[step].ms.push_back(Ms(lines[static_cast<std::size_t>(step) + 1].at - lines[0].at));
      }
    }
    if (++run < runs) {
      QTimer::singleShot(100, sendOnce);
    } else {
      app.Frame()->Close();
    }
  };
  QTimer::singleShot(1500, sendOnce);  // after the first clock tick
  app.Run();
  if (!sleeper || !sleeper->Ok() || !finisher->Ok() || !tool) return 1;
  const auto stepsOf = [runs](ReferenceSender& sender, Stats(&rows)[3]) {
    sender.Join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto lines = sender.Take();
    for (std::size_t first = 0; first + 4 <= lines.size(); first += 4) {
      for (std::size_t step = 0; step < 3; ++step) {
        rows[step].ms.push_back(Ms(lines[first + step + 1].at - lines[first].at));
      }
    }
    if (lines.size() != static_cast<std::size_t>(runs) * 4) {
      std::fprintf(stderr, "reference: %zu lines\n", lines.size());
    }
  };
  Stats slept[] = {{"start -> line 1", 3500, {}},
                   {"start -> line 2", 21500, {}},
                   {"start -> line 3", 33500, {}}};
  Stats finished[] = {{"start -> line 1", 3500, {}},
                      {"start -> line 2", 21500, {}},
                      {"start -> line 3", 33500, {}}};
  stepsOf(*sleeper, slept);
  stepsOf(*finisher, finished);
  // The tool's lines: each run's reset, then prefix, dial, code and hang-up.
  Stats sent[] = {{"prefix -> dial line", 3500, {}},
                  {"prefix -> code line", 21500, {}},
                  {"prefix -> hang-up line", 33500, {}}};
  tool->Join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    const auto lines = tool->Take();
    std::size_t complete = 0;
    for (std::size_t first = 0; first + 3 < lines.size(); ++first) {
      if (lines[first].text != "ATE0\r\n") continue;
      for (std::size_t step = 0; step < 3; ++step) {
        sent[step].ms.push_back(Ms(lines[first + step + 1].at - lines[first].at));
      }
      ++complete;
    }
    if (complete != static_cast<std::size_t>(runs) || !tool->Ok()) {
      std::fprintf(stderr, "beepline-send: %zu complete sends of %d; its lines:\n", complete, runs);
      for (const auto& line : lines) std::fprintf(stderr, "  %s", line.text.c_str());
    }
  }

  std::printf("%d sends, %u spinning threads beside them\n", runs, load.Threads());
  const auto table = [](const char* title, Stats(&rows)[3]) {
    std::printf("%s\n%-24s %10s %12s %12s %12s %12s %10s\n", title, "step", "schedule", "min",
                "median", "max", "worst error", "over 1 ms");
    double worstOfAll = 0;
    for (Stats& s : rows) {
      if (s.ms.empty()) return -1.0;
      std::sort(s.ms.begin(), s.ms.end());
      const double worst =
          std::max(std::abs(s.ms.front() - s.schedule), std::abs(s.ms.back() - s.schedule));
      worstOfAll = std::max(worstOfAll, worst);
      const auto over = std::count_if(s.ms.begin(), s.ms.end(),
                                      [&s](double ms) { return std::abs(ms - s.schedule) >= 1.0; });
      std::printf("%-24s %8.1fms %10.3fms %10.3fms %10.3fms %10.3fms %5td of %zu\n", s.step,
                  s.schedule, s.ms.front(), s.ms[s.ms.size() / 2], s.ms.back(), worst, over,
                  s.ms.size());
    }
    return worstOfAll;
  };
  const double program = table("the program:", stats);
  const double sleeping = table("reference 1 (clock_nanosleep to each moment):", slept);
  const double floor =
      table("reference 2 (clock_nanosleep to 2 ms before, then the clock):", finished);
  const double sender = table("beepline-send (a process per send, a modem that answers OK):", sent);
  if (program < 0 || sleeping < 0 || floor < 0 || sender < 0) return 1;
  const auto ratio = [](double measured, double reference) {
    return reference > 0 ? measured / reference : 0.0;
  };
  std::printf(
      "worst step error: program %.3f ms, reference 1 %.3f ms (ratio %.2f), reference 2 %.3f ms "
      "(ratio %.2f)\n",
      program, sleeping, ratio(program, sleeping), floor, ratio(program, floor));
  std::printf(
      "worst step error: beepline-send %.3f ms, ratio %.2f to reference 1, %.2f to reference 2\n",
      sender, ratio(sender, sleeping), ratio(sender, floor));
  std::printf("goal: under 1 ms: %s (program), %s (beepline-send)\n",
              program < 1.0 ? "met" : "NOT met", sender < 1.0 ? "met" : "NOT met");
  return 0;
}
