// How late a timer wakes the event loop: Qt's precise timer against the
// window layer's deadline timer (on the Qt backend a timerfd that wakes the
// thread 2 ms early, then the clock for the rest), side by side
// in one run, alternating, with every processor kept busy. The send's steps
// ride on the second; the first is what Qt gives by itself.
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/qt_startup.h"
#include "bench/support/cpu_load.h"
#include "bench/support/modem_config.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace {

using beepline::window::Instant;
using std::chrono::milliseconds;

constexpr beepline::window::DialogTemplate kClockTemplate{
    9101, beepline::window::WindowKind::kPopup, "", 10, 10};

// A window whose one deadline timer reports to the bench.
class Sleeper : public beepline::window::Window {
 public:
  Sleeper() : Window(kClockTemplate) {}
  std::function<void()> woke;
  void OnTimer(int) override { woke(); }
};

double Ms(Instant d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Lateness {
  const char* name;
  std::vector<double> ms;
  double Quantile(double q) const {
    return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
  // No port is opened; the configuration only keeps every COM port on a pty.
  beepline::bench::ModemConfig config("bench-timer");
  if (!config.Ok()) return 1;
  beepline::QtStartup startup;
  Sleeper sleeper;
  if (!sleeper.Create()) return 1;
  const beepline::bench::CpuLoad load;

  Lateness qtPrecise{"QTimer, Qt::PreciseTimer", {}};
  Lateness deadline{"window layer SetTimerAt", {}};
  QEventLoop loop;
  int round = 0;
  std::function<void()> next = [&] {
    if (round == 2 * rounds) {
      loop.quit();
      return;
    }
    // Waits of 20 to 160 ms, started off the millisecond grid.
    const milliseconds wait(20 + (round * 37) % 141);
    const Instant due = beepline::window::Now() + wait;
    const bool layer = round++ % 2 == 1;
    auto report = [&, due, layer] {
      (layer ? deadline : qtPrecise).ms.push_back(Ms(beepline::window::Now() - due));
      QTimer::singleShot(3, next);
    };
    if (layer) {
      sleeper.woke = report;
      sleeper.SetTimerAt(1, due);
    } else {
      QTimer::singleShot(wait, Qt::PreciseTimer, report);
    }
  };
  QTimer::singleShot(0, next);
  loop.exec();
  sleeper.Destroy();

  std::printf("%d waits each, 20 to 160 ms, %u spinning threads beside them\n", rounds,
              load.Threads());
  std::printf("%-28s %12s %12s %12s %12s\n", "timer", "min", "median", "p95", "max");
  for (Lateness* l : {&qtPrecise, &deadline}) {
    std::sort(l->ms.begin(), l->ms.end());
    std::printf("%-28s %10.3fms %10.3fms %10.3fms %10.3fms\n", l->name, l->ms.front(),
                l->Quantile(0.5), l->Quantile(0.95), l->ms.back());
  }
  const double worstLayer = std::max(std::abs(deadline.ms.front()), deadline.ms.back());
  std::printf(
      "worst error: Qt precise %.3f ms, layer %.3f ms (ratio %.1f); goal: layer under "
      "1 ms: %s\n",
      std::max(std::abs(qtPrecise.ms.front()), qtPrecise.ms.back()), worstLayer,
      std::max(std::abs(qtPrecise.ms.front()), qtPrecise.ms.back()) / std::max(worstLayer, 1e-6),
      worstLayer < 1.0 ? "met" : "NOT met");
  return 0;
}
