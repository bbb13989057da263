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

// Steps are due at their moment to the millisecond. Without a timer file the
// wait sleeps on a poll timeout, which may run late, until this much before
// the moment and spends the rest on the clock. Signals are let in only while
// sleeping.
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

// The run's waits, with the port watched for answers while the modem is
// listened to, and for its going away (the modem's process killed, the
// adapter pulled) always.
//
// A wait sleeps in ppoll() on the port and on a timer file set for an
// absolute moment: ppoll's own timeout would not do, since the kernel lets a
// poll timeout run late by a thousandth of its length (18 ms on the alert
// wait), while a timer keeps to its moment within microseconds.
//
// The timer is set for the step's moment itself, and the step runs as soon
// as it wakes. Spending the last milliseconds on the clock instead would
// make the process a busy one at every step: when every processor is busy,
// a process that has slept wins a processor at once on waking, while one
// that spins shares its processor with the busy ones as one of them and
// can lose it to them for whole time slices (beside 16 busy loops on 15
// processors, a dial step up to 5 ms late spinning, under 0.2 ms sleeping).
class Waiter {
 public:
  enum class End { kDue, kAnswered, kLost, kSignal };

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

  // Watch the port for answers (the modem is listened to) or not.
  void Watch(bool watch) { m_watch = watch; }

  // Sleeps until deadline (without a timer file, the last two milliseconds
  // on the clock), or until the port has something to read (when watched),
  // or the port went away (told once), or a signal. next is what the status
  // says comes next.
  End Until(Clock::time_point deadline, std::optional<SendStep> next, bool stopWhenReadable) {
    const nanoseconds early = m_timer >= 0 ? nanoseconds::zero() : kFinalStretch;
    for (;;) {
      if (EndSignalCame()) return End::kSignal;
      const Clock::time_point now = Clock::now();
      if (m_updates && now >= m_nextStatus) {
        m_observer.Waiting(next, deadline - now);
        m_nextStatus = now + kStatusPeriod;
      }
      if (deadline - now <= early) break;
      Clock::time_point wake = deadline - early;
      if (m_updates) wake = std::min(wake, m_nextStatus);
      // Unwatched, the port is polled for nothing but its hang-up.
      const short events = m_watch ? POLLIN : 0;
      pollfd fds[2] = {{m_timer, POLLIN, 0}, {m_line.PollHandle(), events, 0}};
      const nfds_t count = m_lost || m_line.PollHandle() < 0 ? 1 : 2;
      int ready = 0;
      if (m_timer >= 0 && SetTimer(wake)) {
        ready = ::ppoll(fds, count, nullptr, EndSignalWaitMask());
      } else {
        // No timer file (or one that could not be set): the timeout, which
        // may run a little late.
        const timespec timeout = ToTimespec(wake - now);
        ready = ::ppoll(fds + 1, count - 1, &timeout, EndSignalWaitMask());
        fds[0].revents = 0;
      }
      if (ready <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_timer, &expirations, sizeof expirations);
      }
      if (count == 2) {
        // A port that hung up stays readable for ever: it is polled no more.
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          m_lost = true;
          return End::kLost;
        }
        if (m_watch && stopWhenReadable && (fds[1].revents & POLLIN) != 0) return End::kAnswered;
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
  bool m_lost = false;
  Clock::time_point m_nextStatus{};
};

// One run of a send: the port, the reset's answer, then the schedule's
// steps at their moments; result says how far it got.
class LineRun {
 public:
  LineRun(const AppSettings& settings, SendContext& send, CommLine& line, std::int16_t& hangUpWait,
          OverLimitReporter& overLimit, const RunOptions& options, RunObserver& observer)
      : m_line(line),
        m_options(options),
        m_observer(observer),
        m_wait(line, observer, options.waitingUpdates),
        m_schedule(settings, send, line, hangUpWait, overLimit,
                   options.blind ? SilentModem::kSendOnTimers : SilentModem::kStop),
        m_modemSw(settings.ModemSw),
        m_opened(Clock::now()) {}

  RunResult Run() {
    if (OpenPort() && AwaitReset()) RunSchedule();
    return std::move(m_result);
  }

 private:
  // The port, tried again while another program holds it and the port wait
  // lasts. False with the end when it cannot be had.
  bool OpenPort() {
    for (const Clock::time_point giveUp = m_opened + m_options.portWait;;) {
      if (m_line.Open() == 1) break;
      if (m_line.LastOpenError() != -EBUSY) {
        m_result.end = m_line.IsOpen() ? RunEnd::kLineFailed : RunEnd::kPortFailed;
        if (m_line.IsOpen()) m_line.Close();
        return false;
      }
      if (Clock::now() + kPortRetry > giveUp) return End(RunEnd::kPortHeld);
      if (m_wait.Until(Clock::now() + kPortRetry, std::nullopt, false) == Waiter::End::kSignal) {
        return End(RunEnd::kInterrupted);
      }
    }
    m_observer.Opened();
    return true;
  }

  // The reset's answer: a modem that talks ends the wait with it. False
  // with the end when nothing is to be sent.
  bool AwaitReset() {
    m_wait.Watch(true);
    const Clock::time_point resetOver = Clock::now() + kResetAnswerWait;
    while (!m_line.Talks()) {
      const Waiter::End end = m_wait.Until(resetOver, std::nullopt, true);
      Stamp(m_line.ReadAnswers());
      if (end == Waiter::End::kSignal) {
        m_line.HangUp();
        return End(RunEnd::kInterrupted);
      }
      // A port gone now fails at the prefix command.
      if (end == Waiter::End::kDue || end == Waiter::End::kLost) break;
    }
    m_result.resetAnswered = m_line.Talks();
    m_observer.ResetAnswered(m_line.Talks());
    if (!m_line.Talks() && !m_options.blind) return End(RunEnd::kModemSilent);
    return true;
  }

  // The sequence, every step at its moment from the prefix command; a step
  // held back for the modem's result keeps its first moment in the timings.
  void RunSchedule() {
    const Clock::time_point start = Clock::now();
    std::optional<std::chrono::milliseconds> heldFrom;
    while (const std::optional<SendStep> next = m_schedule.Next()) {
      if (!AwaitStep(start + m_schedule.NextAt(), *next)) return;
      const std::chrono::milliseconds planned = heldFrom.value_or(m_schedule.NextAt());
      const StepOutcome ready = m_schedule.Prepare();
      m_result.listened = m_schedule.Listening();
      if (ready == StepOutcome::kHeld) {
        heldFrom = planned;
        continue;
      }
      if (ready != StepOutcome::kNext) {
        AfterStep(ready);
        return;
      }
      if (!m_observer.BeforeLine(*next, CarriesCodes(*next))) {
        Abort(RunEnd::kNotRecorded);
        return;
      }
      const nanoseconds ran = Clock::now() - start;
      const StepOutcome outcome = m_schedule.RunNext();
      m_result.steps.push_back({*next, planned, ran});
      // A failure that came meanwhile kept the line back.
      if (outcome == StepOutcome::kModemFailed) m_result.steps.pop_back();
      if (outcome == StepOutcome::kNext || outcome == StepOutcome::kFinished ||
          outcome == StepOutcome::kPossiblySent) {
        m_observer.StepRan(*next);
      }
      m_result.listened = m_schedule.Listening();
      m_wait.Watch(m_schedule.Listening());
      if (!AfterStep(outcome)) return;
    }
    m_result.end = RunEnd::kSent;
  }

  // Waits for due, when step is due, listening to the modem; true early for
  // a held step whose result came. False once the run has ended meanwhile (a
  // signal, a failure the modem answered, the port gone).
  bool AwaitStep(Clock::time_point due, SendStep step) {
    for (;;) {
      const Waiter::End end = m_wait.Until(due, step, true);
      if (end == Waiter::End::kSignal) return Abort(RunEnd::kInterrupted);
      if (m_schedule.Listen()) return Abort(FailedEnd());
      StampHeard();
      if (end == Waiter::End::kLost) return LineLost();
      if (end == Waiter::End::kDue || m_schedule.HeldStepDue()) return true;
    }
  }

  // What a step's outcome means for the run: false once it has ended.
  bool AfterStep(StepOutcome outcome) {
    switch (outcome) {
      case StepOutcome::kNext:
      case StepOutcome::kHeld:
        return true;
      case StepOutcome::kFinished:
        StampHeard();
        return End(RunEnd::kSent);
      case StepOutcome::kPossiblySent:
        // The hang-up has gone out, or could not.
        StampHeard();
        return End(RunEnd::kPossiblySent);
      case StepOutcome::kModemFailed:
        return Abort(FailedEnd());
      case StepOutcome::kModemSilent:
        return Abort(RunEnd::kModemSilent);
      case StepOutcome::kDialUnfinished:
        return Abort(RunEnd::kDialUnfinished);
      case StepOutcome::kDialUnanswered:
        return Abort(RunEnd::kDialUnanswered);
      case StepOutcome::kNotStarted:
      case StepOutcome::kNotDialled:
      case StepOutcome::kFailedAfterDial:
        // The message was checked before the port was opened, so only the
        // line can have failed here.
        return Abort(RunEnd::kLineFailed);
    }
    return Abort(RunEnd::kLineFailed);
  }

  // How a failure the modem answered ends the run: after codes it never
  // confirmed, the page is possibly sent.
  RunEnd FailedEnd() const {
    return m_schedule.PossiblySent() ? RunEnd::kPossiblySent : RunEnd::kModemFailed;
  }

  // The port went away: nothing more can be written or heard. Codes the
  // modem confirmed went out; codes it did not may have.
  bool LineLost() {
    const bool confirmed = m_schedule.CodesConfirmed();
    const bool codesOut = m_schedule.CodesOut();
    Abort(RunEnd::kLineFailed);  // the hang-up, tried all the same
    if (confirmed) return End(RunEnd::kSent);
    return End(codesOut ? RunEnd::kPossiblySent : RunEnd::kLineFailed);
  }

  // Whether step's line holds the message's codes.
  bool CarriesCodes(SendStep step) const {
    return step == SendStep::kCode || (step == SendStep::kDial && m_modemSw == 1);
  }

  bool End(RunEnd end) {
    m_result.end = end;
    return false;
  }

  // Ends the sequence with end: the modem hangs up where it must.
  bool Abort(RunEnd end) {
    StampHeard();
    m_schedule.Abort();
    m_result.failure = m_schedule.Failure();
    return End(end);
  }

  // The answers to the reset, as they came.
  void Stamp(std::vector<ModemAnswer> answers) {
    const nanoseconds at = Clock::now() - m_opened;
    for (ModemAnswer& answer : answers)
      m_result.answers.push_back({std::move(answer), "reset", at});
  }

  // The answers the schedule has heard since the last call.
  void StampHeard() {
    const nanoseconds at = Clock::now() - m_opened;
    const std::vector<HeardAnswer>& heard = m_schedule.Heard();
    for (; m_heardSeen < heard.size(); ++m_heardSeen) {
      const HeardAnswer& h = heard[m_heardSeen];
      m_result.answers.push_back(
          {h.answer, h.after ? std::string(StepName(*h.after)) : std::string("reset"), at});
    }
  }

  CommLine& m_line;
  const RunOptions& m_options;
  RunObserver& m_observer;
  Waiter m_wait;
  SendSchedule m_schedule;
  std::int16_t m_modemSw;
  Clock::time_point m_opened;
  std::size_t m_heardSeen = 0;
  RunResult m_result;
};

}  // namespace

RunResult RunSend(const AppSettings& settings, SendContext& send, CommLine& line,
                  std::int16_t& hangUpWait, OverLimitReporter& overLimit, const RunOptions& options,
                  RunObserver& observer) {
  return LineRun(settings, send, line, hangUpWait, overLimit, options, observer).Run();
}

}  // namespace beepline::page
