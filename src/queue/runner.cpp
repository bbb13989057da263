#include "queue/runner.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/files/base_folders.h"
#include "queue/outbox.h"

namespace beepline::queue {
namespace {

// The steady clock in milliseconds: leases count real time, whatever the
// wall clock does.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The stages of the job being sent, journalled under the runner's fence. No
// dial starts once the runner's registration has lapsed.
class JobStages final : public StageRecorder {
 public:
  JobStages(JobStore& store, Fence fence, QueueClock& clock, std::function<bool()> registered)
      : m_store(store),
        m_fence(std::move(fence)),
        m_clock(clock),
        m_registered(std::move(registered)) {}
  bool Record(AttemptStage stage) override {
    if (stage == AttemptStage::kDialling && !m_registered()) {
      m_lost = true;
      return false;
    }
    const StoreResult result = m_store.JournalStage(m_fence, stage, m_clock.Now());
    if (result == StoreResult::kOk) return true;
    if (result == StoreResult::kLost) {
      m_lost = true;
    } else if (result != StoreResult::kWrongState) {
      m_failed = true;
    }
    return false;
  }
  bool Failed() const { return m_failed; }
  bool Lost() const { return m_lost; }

 private:
  JobStore& m_store;
  Fence m_fence;
  QueueClock& m_clock;
  std::function<bool()> m_registered;
  bool m_failed = false;
  bool m_lost = false;
};

std::string OutcomeText(SendOutcome outcome) { return std::string(OutcomeName(outcome)); }

}  // namespace

// Renews the runner's registration every heartbeat while a call goes on.
class QueueRunner::Heartbeat {
 public:
  explicit Heartbeat(QueueRunner& runner) : m_runner(runner), m_thread([this] { Run(); }) {}
  ~Heartbeat() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto every = std::chrono::milliseconds(std::max<TimeMs>(m_runner.m_rules.heartbeatMs, 1));
    while (!m_wake.wait_for(lock, every, [this] { return m_stop; })) {
      lock.unlock();
      const StoreResult renewed = m_runner.m_lock->Renew();
      if (renewed == StoreResult::kOk) {
        m_runner.m_renewedAt = SteadyMs();
      } else if (renewed == StoreResult::kLost) {
        m_runner.m_lapsed = true;
      }
      lock.lock();
    }
  }

  QueueRunner& m_runner;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;
};

Claimant ThisProcess(std::string_view port, std::string_view hostId) {
  Claimant owner;
  if (hostId.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    owner.host = host;
  } else {
    owner.host = std::string(hostId);
  }
  owner.port = std::string(port);
  owner.incarnation = ::getpid();
  return owner;
}

std::filesystem::path DefaultOutboxFolder(std::string_view port) {
  const std::filesystem::path state = files::BaseFolder("XDG_STATE_HOME", ".local/state");
  if (state.empty()) return state;
  return state / "beepline" / "outbox" / (port.empty() ? std::string("any") : std::string(port));
}

TimeMs SystemClock::Monotonic() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

TimeMs SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

QueueRunner::QueueRunner(JobStore& store, QueueClock& clock, PageSender& sender,
                         JobEndListener& listener, Claimant owner, RunnerRules rules)
    : m_store(store),
      m_clock(clock),
      m_sender(sender),
      m_listener(listener),
      m_owner(std::move(owner)),
      m_rules(std::move(rules)),
      m_filter{m_owner.host, m_owner.port} {}

QueueRunner::~QueueRunner() = default;

RunResult QueueRunner::StoreFailed() {
  m_problem = m_store.LastError();
  return m_store.WasStopped() ? RunResult::kStopped : RunResult::kStoreFailed;
}

bool QueueRunner::Register(std::string* reason) {
  m_lock = m_store.Register(m_owner, m_rules.leaseMs, reason);
  if (!m_lock) return false;
  m_renewedAt = SteadyMs();
  m_lapsed = false;
  return true;
}

bool QueueRunner::Start(std::string* reason) {
  if (!Register(reason)) return false;
  const TimeMs now = m_clock.Now();
  // Outcomes that an earlier runner of the port could not write go first,
  // while their jobs are still as it left them; those that still cannot be
  // written wait for the first pass.
  ReplayOutbox();
  if (!RecoverLapsed(now)) {
    m_problem = m_store.LastError();
    if (reason) *reason = m_problem;
    m_lock.reset();
    m_unreadable = true;
    return false;
  }
  Tidy(now);
  return true;
}

bool QueueRunner::KeepRegistered() {
  const std::int64_t now = SteadyMs();
  if (m_lock && !m_lapsed && now - m_renewedAt >= m_rules.heartbeatMs) {
    const StoreResult renewed = m_lock->Renew();
    if (renewed == StoreResult::kOk) {
      m_renewedAt = now;
    } else if (renewed == StoreResult::kLost) {
      m_lapsed = true;
    } else {
      m_problem = "cannot renew the runner's lease: " + m_store.LastError();
    }
  }
  if (m_lock && !m_lapsed && now - m_renewedAt <= m_rules.leaseMs) return true;
  // Lapsed: the jobs it held are another runner's to take over now, and
  // this one dials nothing until it is registered again, under a new
  // incarnation.
  if (m_lock) {
    m_lock.reset();
    Notice("the runner's lease on " +
           (m_owner.port.empty() ? std::string("the queue") : m_owner.port) +
           " lapsed: it registers again before it dials");
  }
  std::string reason;
  if (!Register(&reason)) {
    m_problem = "the runner's lease lapsed and it cannot register again: " + reason;
    return false;
  }
  return true;
}

void QueueRunner::Ended(const Job& job) {
  if (IsEnded(job.state) || job.state == JobState::kPossiblySent) m_listener.JobEnded(job);
  // A failed move leaves an ended job among the active ones; it is never
  // dialled, and the next pass or runner moves it.
  if (IsEnded(job.state)) m_store.MoveToDone(job.id);
}

bool QueueRunner::RecoverLapsed(TimeMs now) {
  std::vector<Job> taken;
  const StoreResult result = m_store.TakeOverLapsed(m_owner, now, taken);
  for (const Job& job : taken) Recover(job, now);
  return result != StoreResult::kFailed;
}

void QueueRunner::Recover(const Job& job, TimeMs now) {
  const Fence fence{job.id, m_owner, static_cast<int>(job.attempts.size())};
  const AttemptStage stage =
      job.attempts.empty() ? AttemptStage::kCodes : job.attempts.back().stage;
  StoreResult result = StoreResult::kOk;
  StateChange next;
  if (stage == AttemptStage::kCodes) {
    // The codes may have gone out: whether the page did is not known, and
    // it is never dialled again unless the user asks for it.
    next.state = JobState::kPossiblySent;
    result = m_store.JournalAttemptEnd(fence, now, std::nullopt, next);
  } else {
    // No page goes out without its codes: a call that got no further than
    // the dial is tried again, and one that never dialled made no call.
    const SendOutcome outcome =
        stage == AttemptStage::kDialling ? SendOutcome::kStopped : SendOutcome::kNotDialled;
    next = AfterAttempt(job, outcome, now);
    result = m_store.JournalAttemptEnd(fence, now, outcome, next);
  }
  if (result != StoreResult::kOk) return;
  Notice("job " + job.id + ": its runner is gone; it is " + std::string(StateName(next.state)));
  if (const std::optional<Job> ended = m_store.Read(job.id)) Ended(*ended);
}

bool QueueRunner::ReplayOutbox() {
  if (m_rules.outbox.empty()) return true;
  const Outbox outbox(m_rules.outbox);
  const Outbox::Contents waiting = outbox.Waiting();
  for (const std::string& file : waiting.unreadable) {
    Notice(file + " holds no outcome the runner can read; it is set aside");
    outbox.SetAside(file);
  }
  for (const OutboxEntry& entry : waiting.entries) {
    const StoreResult result =
        m_store.ReplayOutcome(entry.fence, entry.when, entry.outcome, entry.next);
    const std::string what = "job " + entry.fence.id + ": the outcome of attempt " +
                             std::to_string(entry.fence.attempt) + " (" +
                             OutcomeText(entry.outcome) + ")";
    if (result == StoreResult::kFailed) {
      m_problem = what + " waits in " + m_rules.outbox.string() +
                  " until the store takes it; no call starts before: " + m_store.LastError();
      return false;
    }
    outbox.Remove(entry.fence);
    if (result != StoreResult::kOk) {
      Notice(what + " came after the job had moved on; it is not written");
      continue;
    }
    Notice(what + " is written now");
    if (const std::optional<Job> job = m_store.Read(entry.fence.id)) Ended(*job);
  }
  return true;
}

void QueueRunner::Tidy(TimeMs now) {
  m_store.RemoveOldDone(now - kDoneKeepMs);
  m_lastTidy = now;
}

void QueueRunner::NoticeClockSteps() {
  const TimeMs wall = m_clock.Now();
  const TimeMs mono = m_clock.Monotonic();
  if (m_lastLook) {
    const TimeMs expected = m_lastLook->first + (mono - m_lastLook->second);
    // Set back by more than the clocks drift apart in a look or two.
    if (wall < expected - kClockStepMs) {
      const TimeMs delta = wall - expected;
      m_store.WallClockStepped(delta);
      if (m_lineFreeAt > 0) m_lineFreeAt += delta;
      m_lastTidy += delta;
    }
  }
  m_lastLook = {wall, mono};
}

bool QueueRunner::ExpireJobs(TimeMs now) {
  std::vector<Job> ended;
  const StoreResult result = m_store.ExpireDue(now, ended);
  for (const Job& job : ended) Ended(job);
  return result != StoreResult::kFailed;
}

std::optional<Claimed> QueueRunner::ClaimJob(TimeMs now) {
  if (LineTakenBeforeClaim(now)) return std::nullopt;
  return m_store.ClaimNext(m_owner, m_filter, m_rules.calls, now);
}

RunResult QueueRunner::RunOnce() {
  // A store that finds the registration gone at a claim has it made again
  // once in a pass.
  bool registeredAgain = false;
  while (true) {
    NoticeClockSteps();
    const TimeMs now = m_clock.Now();
    if (now - m_lastTidy >= kTidyIntervalMs) Tidy(now);
    if (now < m_lineFreeAt && !LineFreeAgain()) return RunResult::kLineHeld;
    if (!KeepRegistered()) return RunResult::kStoreFailed;
    // An outcome that waits comes first: until the store has it, no call
    // starts.
    if (!ReplayOutbox()) return RunResult::kStoreFailed;
    if (!RecoverLapsed(now) || !ExpireJobs(now)) return StoreFailed();
    // The journal first: a job is never dialled without a record in the
    // store that it is being dialled.
    const std::optional<Claimed> claimed = ClaimJob(now);
    if (!claimed) return RunResult::kLineHeld;
    if (claimed->result == StoreResult::kLost && !registeredAgain) {
      m_lapsed = true;
      registeredAgain = true;
      continue;
    }
    if (claimed->result != StoreResult::kOk) return StoreFailed();
    if (!claimed->job) return RunResult::kIdle;
    if (const std::optional<RunResult> stop = Dial(*claimed->job)) return *stop;
  }
}

std::optional<RunResult> QueueRunner::Dial(const Job& dialling) {
  const Fence fence{dialling.id, m_owner, static_cast<int>(dialling.attempts.size())};
  JobStages stages(m_store, fence, m_clock,
                   [this] { return !m_lapsed && SteadyMs() - m_renewedAt <= m_rules.leaseMs; });
  SendOutcome outcome = SendOutcome::kNotDialled;
  {
    const Heartbeat heartbeat(*this);
    outcome = m_sender.Send(dialling, stages);
  }
  const TimeMs end = m_clock.Now();
  const StateChange next = AfterAttempt(dialling, outcome, end);
  // The outcome is kept on this machine before the store is written, so
  // that a store that fails now loses no "sent".
  const Outbox outbox(m_rules.outbox);
  const OutboxEntry entry{fence, end, outcome, next};
  bool kept = false;
  if (!m_rules.outbox.empty()) {
    std::string error;
    kept = outbox.Keep(entry, &error);
    if (!kept) Notice("job " + dialling.id + ": " + error);
  }
  const StoreResult ended = m_store.JournalAttemptEnd(fence, end, outcome, next);
  if (ended == StoreResult::kFailed) {
    if (!kept) {
      // The job stays in its call in the store: never dialled again by
      // this runner, and for the next one as far as its stages say.
      return StoreFailed();
    }
    m_problem = "job " + dialling.id + ": the outcome (" + OutcomeText(outcome) + ") waits in " +
                m_rules.outbox.string() + " until the store takes it: " + m_store.LastError();
    return m_store.WasStopped() ? RunResult::kStopped : RunResult::kStoreFailed;
  }
  if (kept) outbox.Remove(fence);
  if (ended == StoreResult::kLost) {
    Notice("job " + dialling.id + " was taken over by another runner during attempt " +
           std::to_string(fence.attempt) + "; its outcome (" + OutcomeText(outcome) +
           ") is not written");
  } else if (ended == StoreResult::kOk) {
    if (const std::optional<Job> told = m_store.Read(dialling.id)) Ended(*told);
  }
  if (stages.Failed()) return StoreFailed();
  if (outcome == SendOutcome::kInterrupted) return RunResult::kInterrupted;
  if (outcome == SendOutcome::kStopped) return RunResult::kCallStopped;
  if (outcome == SendOutcome::kPortHeld) {
    m_lineFreeAt = end + kLineWaitMs;
    return RunResult::kLineHeld;
  }
  return std::nullopt;
}

std::optional<TimeMs> QueueRunner::NextEventTime() {
  NoticeClockSteps();
  const TimeMs now = m_clock.Now();
  std::optional<TimeMs> next = m_store.NextEventTime(m_filter, m_rules.calls, now);
  // The line held by another program holds every dial back.
  if (next && m_lineFreeAt > now) next = std::max(*next, m_lineFreeAt);
  // A long-running runner tidies up now and then, even when nothing is due.
  if (next) next = std::min(*next, m_lastTidy + kTidyIntervalMs);
  // During a line wait the port is looked at again every little while.
  if (m_linePolled && next && m_lineFreeAt > now) next = std::min(*next, now + kLinePollMs);
  return next;
}

// ---- the port's turn ----

bool QueueRunner::LineFreeAgain() {
  const std::optional<bool> free = m_sender.PortFree();
  m_linePolled = free.has_value();
  if (!free || !*free) return false;
  m_lineFreeAt = 0;
  return true;
}

bool QueueRunner::LineTakenBeforeClaim(TimeMs now) {
  // A person's send in the window, or a call of another sender, goes
  // first; no job is claimed, and nothing is counted. The port is looked at
  // for a due job only (by the store's next event): with nothing due the
  // runner sleeps as it would.
  const std::optional<TimeMs> next = m_store.NextEventTime(m_filter, m_rules.calls, now);
  if (!next || *next > now) return false;
  const std::optional<bool> free = m_sender.PortFree();
  m_linePolled = free.has_value();
  if (!free || *free) return false;
  m_lineFreeAt = now + kLineWaitMs;
  return true;
}

StoreResult ResendJob(JobStore& store, std::string_view id, TimeMs now) {
  StateChange change;
  change.state = JobState::kQueued;
  change.restart = true;
  change.reopenAt = now;
  return store.SetState(id, {JobState::kPossiblySent}, change);
}

StoreResult CancelJob(JobStore& store, std::string_view id, TimeMs now, JobEndListener& listener) {
  StateChange change;
  change.state = JobState::kCancelled;
  change.ended = now;
  const StoreResult result =
      store.SetState(id, {JobState::kQueued, JobState::kWaiting, JobState::kPossiblySent}, change);
  if (result != StoreResult::kOk) return result;
  if (const std::optional<Job> ended = store.Read(id)) listener.JobEnded(*ended);
  // The job is cancelled either way; one that could not be moved is moved
  // by the next runner.
  store.MoveToDone(id);
  return StoreResult::kOk;
}

}  // namespace beepline::queue
