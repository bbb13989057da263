#include "send/page/page_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "send/page/end_signals.h"

namespace beepline::page {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Steps are due at their moment to the millisecond: the wait sleeps until
// this much before it and spends the rest on the clock, as the program's
// deadline timer does. Signals are let in only while sleeping.
constexpr nanoseconds kFinalStretch = milliseconds(2);
// How often a waiting status is brought up to date.
constexpr nanoseconds kStatusPeriod = milliseconds(200);
// How often a held port is tried again while --wait lasts.
constexpr milliseconds kPortRetry{100};

// steady_clock is CLOCK_MONOTONIC here, which the timer file is set on.
static_assert(Clock::is_steady);

timespec ToTimespec(nanoseconds d) {
  if (d < nanoseconds::zero()) d = nanoseconds::zero();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  return {static_cast<time_t>(s.count()), static_cast<long>((d - s).count())};
}

// The run's waits, with the port watched while the modem is listened to.
//
// A wait sleeps in ppoll() on the port and on a timer file set for an
// absolute moment: ppoll's own timeout would not do, since the kernel lets a
// poll timeout run late by a thousandth of its length (18 ms on the alert
// wait), while a timer keeps to its moment within microseconds.
class Waiter {
 public:
  enum class End { kDue, kAnswered, kSignal };

  Waiter(CommLine& line, RunObserver& observer, bool updates)
      : m_line(line),
        m_observer(observer),
        m_updates(updates),
        m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}
  ~Waiter() {
    if (m_timer >= 0) ::close(m_timer);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Watch the port (the modem is listened to) or not.
  void Watch(bool watch) { m_watch = watch && m_line.PollHandle() >= 0; }

  // Sleeps until deadline (the last two milliseconds on the clock), or until
  // the port has something to read (when watched), or a signal. next is
  // what the status says comes next.
  End Until(Clock::time_point deadline, std::optional<SendStep> next, bool stopWhenReadable) {
    for (;;) {
      if (EndSignalCame()) return End::kSignal;
      const Clock::time_point now = Clock::now();
      if (m_updates && now >= m_nextStatus) {
        m_observer.Waiting(next, deadline - now);
        m_nextStatus = now + kStatusPeriod;
      }
      if (deadline - now <= kFinalStretch) break;
      Clock::time_point wake = deadline - kFinalStretch;
      if (m_updates) wake = std::min(wake, m_nextStatus);
      pollfd fds[2] = {{m_timer, POLLIN, 0}, {m_line.PollHandle(), POLLIN, 0}};
      const nfds_t count = m_watch ? 2 : 1;
      int ready = 0;
      if (m_timer >= 0 && SetTimer(wake)) {
        ready = ::ppoll(fds, count, nullptr, EndSignalWaitMask());
      } else {
        // No timer file: the timeout, which may run a little late.
        const timespec timeout = ToTimespec(wake - now);
        ready = ::ppoll(fds + 1, count - 1, &timeout, EndSignalWaitMask());
        fds[0].revents = 0;
      }
      if (ready <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_timer, &expirations, sizeof expirations);
      }
      if (m_watch) {
        // A port that hung up stays readable for ever: it is no longer
        // watched, and the next write says what became of it.
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) m_watch = false;
        if (stopWhenReadable && (fds[1].revents & POLLIN) != 0) return End::kAnswered;
      }
    }
    while (Clock::now() < deadline) {
    }
    return End::kDue;
  }

 private:
  bool SetTimer(Clock::time_point at) const {
    const nanoseconds since = at.time_since_epoch();
    itimerspec moment{};
    moment.it_value = ToTimespec(since);
    // A moment already past (or exactly 0) fires at once.
    if (moment.it_value.tv_sec == 0 && moment.it_value.tv_nsec == 0) moment.it_value.tv_nsec = 1;
    return ::timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &moment, nullptr) == 0;
  }

  CommLine& m_line;
  RunObserver& m_observer;
  bool m_updates;
  int m_timer;
  bool m_watch = false;
  Clock::time_point m_nextStatus{};
};

}  // namespace

RunResult RunSend(const AppSettings& settings, SendContext& send, CommLine& line,
                  std::int16_t& hangUpWait, OverLimitReporter& overLimit, const RunOptions& options,
                  RunObserver& observer) {
  RunResult result;
  Waiter wait(line, observer, options.waitingUpdates);
  const Clock::time_point opened = Clock::now();
  std::string after = "reset";
  const auto stamp = [&](std::vector<ModemAnswer> answers) {
    const nanoseconds at = Clock::now() - opened;
    for (ModemAnswer& answer : answers) result.answers.push_back({std::move(answer), after, at});
  };

  // The port, tried again while another program holds it and --wait lasts.
  for (const Clock::time_point giveUp = opened + options.portWait;;) {
    if (line.Open() == 1) break;
    if (line.LastOpenError() != -EBUSY) {
      result.end = line.IsOpen() ? RunEnd::kLineFailed : RunEnd::kPortFailed;
      if (line.IsOpen()) line.Close();
      return result;
    }
    if (Clock::now() + kPortRetry > giveUp) {
      result.end = RunEnd::kPortHeld;
      return result;
    }
    if (wait.Until(Clock::now() + kPortRetry, std::nullopt, false) == Waiter::End::kSignal) {
      result.end = RunEnd::kInterrupted;
      return result;
    }
  }
  observer.Opened();

  // The reset's answer: a modem that talks ends the wait with it.
  wait.Watch(true);
  const Clock::time_point resetOver = Clock::now() + kResetAnswerWait;
  while (!line.Talks()) {
    const Waiter::End end = wait.Until(resetOver, std::nullopt, true);
    stamp(line.ReadAnswers());
    if (end == Waiter::End::kSignal) {
      line.HangUp();
      result.end = RunEnd::kInterrupted;
      return result;
    }
    if (end == Waiter::End::kDue) break;
  }
  observer.ResetAnswered(line.Talks());
  if (!line.Talks() && !options.blind) {
    result.end = RunEnd::kModemSilent;
    return result;
  }

  // The sequence, every step at its moment from the prefix command.
  SendSchedule schedule(settings, send, line, hangUpWait, overLimit);
  std::size_t heardSeen = 0;
  const auto stampHeard = [&] {
    const nanoseconds at = Clock::now() - opened;
    const std::vector<HeardAnswer>& heard = schedule.Heard();
    for (; heardSeen < heard.size(); ++heardSeen) {
      const HeardAnswer& h = heard[heardSeen];
      result.answers.push_back(
          {h.answer, h.after ? std::string(StepName(*h.after)) : std::string("reset"), at});
    }
  };
  const auto abort = [&](RunEnd end) {
    stampHeard();
    schedule.Abort();
    result.end = end;
    result.failure = schedule.Failure();
    return result;
  };

  const Clock::time_point start = Clock::now();
  while (const std::optional<SendStep> next = schedule.Next()) {
    const Clock::time_point due = start + schedule.NextAt();
    for (;;) {
      const Waiter::End end = wait.Until(due, next, true);
      if (end == Waiter::End::kSignal) return abort(RunEnd::kInterrupted);
      if (schedule.Listen()) return abort(RunEnd::kModemFailed);
      stampHeard();
      if (end == Waiter::End::kDue) break;
    }
    const std::chrono::milliseconds planned = schedule.NextAt();
    const nanoseconds ran = Clock::now() - start;
    const StepOutcome outcome = schedule.RunNext();
    result.steps.push_back({*next, planned, ran});
    if (outcome == StepOutcome::kNext || outcome == StepOutcome::kFinished) observer.StepRan(*next);
    if (*next == SendStep::kPrefix) {
      result.listened = schedule.Listening();
      wait.Watch(schedule.Listening());
    }
    switch (outcome) {
      case StepOutcome::kNext:
        continue;
      case StepOutcome::kFinished:
        stampHeard();
        result.end = RunEnd::kSent;
        return result;
      case StepOutcome::kModemFailed:
        result.steps.pop_back();  // its line never went out
        return abort(RunEnd::kModemFailed);
      case StepOutcome::kNotStarted:
      case StepOutcome::kNotDialled:
      case StepOutcome::kFailedAfterDial:
        // The message was checked before the port was opened, so only the
        // line can have failed here.
        return abort(RunEnd::kLineFailed);
    }
  }
  result.end = RunEnd::kSent;
  return result;
}

}  // namespace beepline::page
