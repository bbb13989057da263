// The queue's one runner: it dials the due jobs one at a time through a
// PageSender, journals every attempt before and after the dial, applies the
// retry rules and ends jobs. It knows neither the modem nor the folder: the
// sender, the store and the clock are given to it, so tests run it on a
// virtual clock with a scripted sender.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "queue/job.h"
#include "queue/job_cache.h"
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

// This process as a claimant: the host's name, any port, the process id.
Claimant ThisProcess();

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

// Says which job files changed since it was last asked (the folder's
// inotify events, say), so that the runner rereads only those.
class JobChangeSource {
 public:
  virtual ~JobChangeSource() = default;
  // Appends the ids of the job files that appeared, changed or went since
  // the last call, without waiting; false when some changes may have been
  // lost (an overflow), so that every job must be read again.
  virtual bool TakeChanged(std::vector<std::string>& ids) = 0;
};

enum class RunResult {
  kIdle,         // nothing more is due now
  kLineHeld,     // the port is held by another program; try after kLineWaitMs
  kInterrupted,  // the sender was interrupted once the codes were on their
                 // way (the job is possibly sent): the runner should stop
  kCallStopped,  // the sender was interrupted after the dial, before the
                 // codes (the job waits for its retry): the runner should stop
  kStoreFailed,  // the store could not be written (see LastProblem); nothing
                 // was dialled without its journal
  kStopped,      // asked to stop while the store was waited for (see
                 // LastProblem); the jobs are as the store holds them
};

class QueueRunner {
 public:
  // owner is the name the runner claims its jobs under.
  QueueRunner(JobStore& store, QueueClock& clock, PageSender& sender, JobEndListener& listener,
              Claimant owner = ThisProcess())
      : m_store(store),
        m_clock(clock),
        m_sender(sender),
        m_listener(listener),
        m_owner(std::move(owner)) {}

  // Takes the runner lock and picks up after an earlier runner: a job found
  // in a call (the runner or the machine died during it) becomes possibly
  // sent when its codes may have gone out, waits for its retry when it got
  // no further than the dial, and is due again, nothing counted, when it
  // was never dialled; ended jobs still among the active ones go to the
  // done jobs, old done jobs go. False with the reason
  // when another runner holds the lock.
  bool Start(std::string* reason);

  // Dials every job that is due now, one at a time, oldest first, and
  // fails the ones that have expired; returns when nothing more is due.
  // Start must have succeeded.
  RunResult RunOnce();

  // When something next falls due (a not-before time, a retry, the call
  // limit, an expiry, the end of a line wait), or nullopt when no job is
  // waiting for anything. The loop sleeps until then or until a new job
  // arrives.
  std::optional<TimeMs> NextEventTime();

  // What went wrong in the last kStoreFailed.
  const std::string& LastProblem() const { return m_problem; }
  // Whether Start failed because the queue could not be read (rather than
  // because another runner has it).
  bool QueueUnreadable() const { return m_unreadable; }

  // Where the runner learns of changes to the job files. Without one it
  // reads every active job before each dial; with one it keeps the jobs in
  // memory and rereads only what changed (all of them after an overflow).
  // The source must outlive the runner, or be set back to null.
  void SetChangeSource(JobChangeSource* source) {
    m_changes = source;
    m_reload = true;
  }

 private:
  // Ends the active job id with change, moves it to the done jobs and tells
  // the listener. False when the store failed.
  bool EndJob(std::string_view id, const std::vector<JobState>& from, const StateChange& change);
  // A job that an earlier runner left in a call.
  void Recover(const Job& job, TimeMs now);
  // Brings the cache up to date: every active job without a change source
  // or after an overflow, else the ones that changed. False when the store
  // could not be listed.
  bool Refresh();
  bool Reload();
  void Reread(std::string_view id);
  // A wall clock set back since the last look: the calls, the line's wait
  // and the jobs' retries keep their distance from now (not-before times
  // and windows stay wall time).
  void NoticeClockSteps();
  // Fails the jobs whose window has closed at now. False when the store
  // failed.
  bool ExpireJobs(TimeMs now);
  // Sends the claimed job and journals its outcome; a result when the pass
  // must end with it.
  std::optional<RunResult> Dial(const Job& dialling, TimeMs start);
  void Tidy(TimeMs now);
  RunResult StoreFailed();
  // The port's turn: whether the sender says it is free now (ends a line
  // wait), and whether it says it is taken before a claim (starts one).
  bool LineFreeAgain();
  bool LineTakenBeforeClaim(TimeMs now);

  JobStore& m_store;
  QueueClock& m_clock;
  PageSender& m_sender;
  JobEndListener& m_listener;
  Claimant m_owner;
  std::unique_ptr<RunnerLock> m_lock;
  JobChangeSource* m_changes = nullptr;
  std::optional<std::pair<TimeMs, TimeMs>> m_lastLook;  // wall, monotonic
  bool m_unreadable = false;
  bool m_reload = true;
  JobCache m_cache;
  CallHistory m_calls;
  TimeMs m_lineFreeAt = 0;
  bool m_linePolled = false;  // the sender tells whether the port is free
  TimeMs m_lastTidy = 0;
  std::string m_problem;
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
