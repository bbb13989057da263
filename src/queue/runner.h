// A runner of the queue: it serves one modem, claims the due jobs one at a
// time from the store (which may be shared by runners of other modems and
// hosts), dials them through a PageSender, journals every attempt before and
// after the dial under a fence that names it and the attempt, applies the
// retry rules and ends jobs. It knows neither the modem nor where the jobs
// are: the sender, the store and the clock are given to it, so tests run it
// on a virtual clock with a scripted sender.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "queue/job.h"
#include "queue/retry_rules.h"
#include "queue/store.h"

namespace beepline::queue {

// How long the runner leaves the line alone after it found the port held by
// another program (the window's send takes about half a minute).
inline constexpr TimeMs kLineWaitMs = 30 * kMsPerSecond;
// How often, during that wait, a sender that can tell is asked whether the
// port is free again, so that a page waits no longer than the line is busy.
inline constexpr TimeMs kLinePollMs = 2 * kMsPerSecond;
// Ended jobs are kept this long in the done jobs.
inline constexpr TimeMs kDoneKeepMs = 7LL * 24 * 60 * kMsPerMinute;
// A wall clock found this much behind where it should be has been set back.
inline constexpr TimeMs kClockStepMs = 2 * kMsPerSecond;
// How often a long-running runner removes old done jobs.
inline constexpr TimeMs kTidyIntervalMs = 60 * kMsPerMinute;

// Wall-clock time for the runner.
class QueueClock {
 public:
  virtual ~QueueClock() = default;
  virtual TimeMs Now() = 0;
  // A clock that nobody sets, in milliseconds from any start: the runner
  // tells from it when the wall clock was set back. By default the same as
  // Now() (no step is ever seen).
  virtual TimeMs Monotonic() { return Now(); }
};

// The real clock (CLOCK_REALTIME, and CLOCK_MONOTONIC beside it).
class SystemClock final : public QueueClock {
 public:
  TimeMs Now() override;
  TimeMs Monotonic() override;
};

// This process as a claimant: the host's name (or hostId when it is not
// empty), the port it serves (empty: none named), the process id.
Claimant ThisProcess(std::string_view port = {}, std::string_view hostId = {});

// How a runner keeps to the store's rules beside the other runners.
struct RunnerRules {
  CallRule calls;
  // The registration's lease and how often it is renewed, also during a
  // call. A runner that has not renewed it for the lease claims and dials
  // nothing until it has registered again.
  TimeMs leaseMs = 60 * kMsPerSecond;
  TimeMs heartbeatMs = 15 * kMsPerSecond;
  // Where outcomes wait that the store could not take after a call, one
  // file per job and attempt, fsynced before the store is written; empty:
  // none are kept (the job then stays in its call in the store, and is
  // ended as far as its stages say).
  std::filesystem::path outbox;
};

// The runner's outbox folder: $XDG_STATE_HOME/beepline/outbox/PORT (an
// absolute XDG_STATE_HOME only, else HOME/.local/state/...), "any" for a
// runner that names no port; empty without a home folder.
std::filesystem::path DefaultOutboxFolder(std::string_view port);

// Journals how far the attempt under way got: the sender records each stage
// just before the line that starts it goes to the modem, and goes no
// further when it cannot.
class StageRecorder {
 public:
  virtual ~StageRecorder() = default;
  // Durable when it returns true.
  virtual bool Record(AttemptStage stage) = 0;
};

// Sends one page through the modem.
class PageSender {
 public:
  virtual ~PageSender() = default;
  // Sends job's page once (number, carrier, numeric flag, group or mode,
  // message and code string as queued) and says how it went, recording its
  // stages on stages (dialling before the dial command, codes before the
  // code command). The runner has journalled the attempt when it calls
  // this. kPortHeld is for a port that could not be had, before anything
  // was dialled: it counts as no call.
  virtual SendOutcome Send(const Job& job, StageRecorder& stages) = 0;
  // Whether a job may be claimed for the port now: no program holds it and
  // no person's send in the window waits for it (port_wanted.h). nullopt
  // when the sender cannot tell; the runner then only learns it from Send.
  virtual std::optional<bool> PortFree() { return std::nullopt; }
};

// Told of every job that has ended (sent, failed, cancelled) or has been
// found possibly sent, once its state is on disk. The program runs the
// job's on-done command there (on_done.h). It is told at most once per end:
// a runner killed between the end and the telling does not tell it later,
// as it cannot know whether it had.
class JobEndListener {
 public:
  virtual ~JobEndListener() = default;
  virtual void JobEnded(const Job& job) = 0;
};

enum class RunResult {
  kIdle,         // nothing more is due now
  kLineHeld,     // the port is held by another program; try after kLineWaitMs
  kInterrupted,  // the sender was interrupted once the codes were on their
                 // way (the job is possibly sent): the runner should stop
  kCallStopped,  // the sender was interrupted after the dial, before the
                 // codes (the job waits for its retry): the runner should stop
  kStoreFailed,  // the store could not be written or reached, outcomes wait in
                 // the outbox, or the registration lapsed (see LastProblem);
                 // nothing was dialled without its journal
  kStopped,      // asked to stop while the store was waited for (see
                 // LastProblem); the jobs are as the store holds them
};

class QueueRunner {
 public:
  // owner is the identity the runner registers and claims its jobs under:
  // its host and the port it serves.
  QueueRunner(JobStore& store, QueueClock& clock, PageSender& sender, JobEndListener& listener,
              Claimant owner = ThisProcess(), RunnerRules rules = {});
  ~QueueRunner();
  QueueRunner(const QueueRunner&) = delete;
  QueueRunner& operator=(const QueueRunner&) = delete;

  // Registers with the store and picks up after runners that are gone: a
  // job found in a call whose claim has lapsed becomes possibly sent when its
  // codes may have gone out, waits for its retry when it got no further than
  // the dial, and is due again, nothing counted, when it was never dialled;
  // outcomes left in the outbox are written; old done jobs go. False with
  // the reason when another runner serves the same port, or the store
  // cannot be read.
  bool Start(std::string* reason);

  // Dials every job that is due now and that this runner may take, one at a
  // time, oldest first, and fails the ones that have expired; returns when
  // nothing more is due. Start must have succeeded.
  RunResult RunOnce();

  // When something next falls due (a not-before time, a retry, the call
  // limit, an expiry, the end of a line wait, the next renewal), or nullopt
  // when no job is waiting for anything. The loop sleeps until then or until
  // a new job arrives.
  std::optional<TimeMs> NextEventTime();

  // What went wrong in the last kStoreFailed.
  const std::string& LastProblem() const { return m_problem; }
  // Whether Start failed because the queue could not be read (rather than
  // because another runner has the port).
  bool QueueUnreadable() const { return m_unreadable; }

  // How often the runner renews its registration: its sleep is no longer.
  TimeMs HeartbeatMs() const { return m_rules.heartbeatMs; }

  // The identity the runner is registered under (its incarnation as the
  // store gave it).
  const Claimant& Owner() const { return m_owner; }

  // Told of what the runner notices besides the jobs' ends: a job lost to
  // another runner, an outcome written late (one line, no line end).
  void SetNotices(std::function<void(const std::string&)> notice) { m_notice = std::move(notice); }

 private:
  class Heartbeat;

  // The runner's claim path: the one place that decides whether this
  // runner takes a job now, and which; nullopt when the port is wanted by
  // another program first (a line wait has started).
  std::optional<Claimed> ClaimJob(TimeMs now);
  // Ends the job the store has ended with next (moved to the done jobs and
  // told when it has ended, told when it is possibly sent).
  void Ended(const Job& job);
  // Takes over the jobs whose claim lapsed and ends each as far as its
  // stages say. False when the store failed.
  bool RecoverLapsed(TimeMs now);
  void Recover(const Job& job, TimeMs now);
  // Writes the outcomes waiting in the outbox. False when some still wait.
  bool ReplayOutbox();
  // Whether the registration is alive: renewed within the lease, renewing it
  // now when a heartbeat is due. Registers again after a lapse.
  bool KeepRegistered();
  bool Register(std::string* reason);
  // A wall clock set back since the last look: the store and the line's
  // wait keep their distance from now.
  void NoticeClockSteps();
  // Fails the jobs whose window has closed at now. False when the store
  // failed.
  bool ExpireJobs(TimeMs now);
  // Sends the claimed job and journals its outcome; a result when the pass
  // must end with it.
  std::optional<RunResult> Dial(const Job& dialling);
  void Tidy(TimeMs now);
  RunResult StoreFailed();
  void Notice(const std::string& text) {
    if (m_notice) m_notice(text);
  }
  // The port's turn: whether the sender says it is free now (ends a line
  // wait), and whether it says it is taken before a claim (starts one).
  bool LineFreeAgain();
  bool LineTakenBeforeClaim(TimeMs now);

  JobStore& m_store;
  QueueClock& m_clock;
  PageSender& m_sender;
  JobEndListener& m_listener;
  Claimant m_owner;
  RunnerRules m_rules;
  ClaimFilter m_filter;
  std::unique_ptr<RunnerLock> m_lock;
  // The last time (steady clock, ms) the registration was made or renewed.
  std::atomic<std::int64_t> m_renewedAt{0};
  std::atomic<bool> m_lapsed{false};
  std::optional<std::pair<TimeMs, TimeMs>> m_lastLook;  // wall, monotonic
  bool m_unreadable = false;
  TimeMs m_lineFreeAt = 0;
  bool m_linePolled = false;  // the sender tells whether the port is free
  TimeMs m_lastTidy = 0;
  std::string m_problem;
  std::function<void(const std::string&)> m_notice;
};

// The user's commands on one job; they need no runner.

// A possibly sent job is queued again, its attempts counted afresh and its
// window opened again at now. kWrongState for a job in any other state.
StoreResult ResendJob(JobStore& store, std::string_view id, TimeMs now);

// Cancels a job that is queued, waiting or possibly sent, moves it to the
// done jobs and tells listener. kWrongState for a job that is being dialled
// or has ended.
StoreResult CancelJob(JobStore& store, std::string_view id, TimeMs now, JobEndListener& listener);

}  // namespace beepline::queue
