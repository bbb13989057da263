#include "queue/runner.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace beepline::queue {
namespace {

const std::vector<JobState> kDueStates = {JobState::kQueued, JobState::kWaiting};

// The stages of the job being sent, journalled for the runner that claimed
// it.
class JobStages final : public StageRecorder {
 public:
  JobStages(JobStore& store, std::string_view id, const Claimant& owner)
      : m_store(store), m_id(id), m_owner(owner) {}
  bool Record(AttemptStage stage) override {
    if (m_store.JournalStage(m_id, m_owner, stage) == StoreResult::kOk) return true;
    m_failed = true;
    return false;
  }
  bool Failed() const { return m_failed; }

 private:
  JobStore& m_store;
  std::string m_id;
  const Claimant& m_owner;
  bool m_failed = false;
};

}  // namespace

Claimant ThisProcess() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  Claimant owner;
  owner.host = host;
  owner.incarnation = ::getpid();
  return owner;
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

RunResult QueueRunner::StoreFailed() {
  m_problem = m_store.LastError();
  return m_store.WasStopped() ? RunResult::kStopped : RunResult::kStoreFailed;
}

bool QueueRunner::Start(std::string* reason) {
  m_lock = m_store.TakeRunnerLock(reason);
  if (!m_lock) return false;
  const TimeMs now = m_clock.Now();
  const JobList all = m_store.List(JobSet::kAll);
  if (all.failed) {
    if (reason) *reason = m_store.LastError();
    m_lock.reset();
    m_unreadable = true;
    return false;
  }
  m_calls = CallHistory::FromJobs(all.jobs);
  for (const Job& job : all.jobs) {
    if (job.state == JobState::kDialling) {
      Recover(job, now);
    } else if (IsEnded(job.state)) {
      // A runner that stopped between the end of a job and its move; the
      // listener has heard of it then. Done jobs are refused, harmlessly.
      m_store.MoveToDone(job.id);
    }
  }
  Tidy(now);
  return true;
}

void QueueRunner::Recover(const Job& job, TimeMs now) {
  const AttemptStage stage =
      job.attempts.empty() ? AttemptStage::kCodes : job.attempts.back().stage;
  if (stage == AttemptStage::kCodes) {
    // The codes may have gone out: whether the page did is not known, and
    // it is never dialled again unless the user asks for it.
    StateChange change;
    change.state = JobState::kPossiblySent;
    if (m_store.SetState(job.id, {JobState::kDialling}, change) == StoreResult::kOk) {
      if (const std::optional<Job> found = m_store.Read(job.id)) m_listener.JobEnded(*found);
    }
    return;
  }
  // No page goes out without its codes: a call that got no further than the
  // dial is tried again, and one that never dialled made no call at all.
  const SendOutcome outcome =
      stage == AttemptStage::kDialling ? SendOutcome::kStopped : SendOutcome::kNotDialled;
  const StateChange next = AfterAttempt(job, outcome, now);
  if (m_store.JournalAttemptEnd(job.id, now, outcome, next) != StoreResult::kOk) return;
  if (IsEnded(next.state)) {
    if (const std::optional<Job> ended = m_store.Read(job.id)) m_listener.JobEnded(*ended);
    m_store.MoveToDone(job.id);
  }
}

void QueueRunner::Tidy(TimeMs now) {
  m_store.RemoveOldDone(now - kDoneKeepMs);
  m_lastTidy = now;
}

bool QueueRunner::EndJob(std::string_view id, const std::vector<JobState>& from,
                         const StateChange& change) {
  const StoreResult result = m_store.SetState(id, from, change);
  if (result == StoreResult::kFailed) return false;
  if (result != StoreResult::kOk) return true;  // changed meanwhile (cancelled, say)
  if (const std::optional<Job> ended = m_store.Read(id)) m_listener.JobEnded(*ended);
  // A failed move leaves an ended job among the active ones; it is never
  // dialled, and the next pass or runner moves it.
  m_store.MoveToDone(id);
  return true;
}

bool QueueRunner::Reload() {
  const JobList list = m_store.List(JobSet::kActive);
  // A queue that cannot be read is not an empty one.
  if (list.failed) return false;
  m_cache.Clear();
  for (const Job& job : list.jobs) {
    if (IsEnded(job.state)) {
      // Ended, not yet moved: the listener has heard of it then.
      m_store.MoveToDone(job.id);
    } else {
      m_cache.Put(job, m_clock.Now());
    }
  }
  m_reload = false;
  return true;
}

void QueueRunner::Reread(std::string_view id) {
  const std::optional<Job> job = m_store.Read(id);
  if (job && !IsEnded(job->state)) {
    m_cache.Put(*job, m_clock.Now());
  } else {
    // Gone, or ended (in the done jobs, or about to be moved there).
    m_cache.Remove(id);
  }
}

bool QueueRunner::Refresh() {
  std::vector<std::string> changed;
  if (m_changes && !m_changes->TakeChanged(changed)) m_reload = true;
  if (!m_changes || m_reload) return Reload();
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (const std::string& id : changed) Reread(id);
  return true;
}

void QueueRunner::NoticeClockSteps() {
  const TimeMs wall = m_clock.Now();
  const TimeMs mono = m_clock.Monotonic();
  if (m_lastLook) {
    const TimeMs expected = m_lastLook->first + (mono - m_lastLook->second);
    // Set back by more than the clocks drift apart in a look or two.
    if (wall < expected - kClockStepMs) {
      const TimeMs delta = wall - expected;
      m_calls.Shift(delta);
      if (m_lineFreeAt > 0) m_lineFreeAt += delta;
      m_lastTidy += delta;
      // Every retry is planned afresh from the files, at most its delay
      // from now.
      m_reload = true;
    }
  }
  m_lastLook = {wall, mono};
}

bool QueueRunner::ExpireJobs(TimeMs now) {
  for (const std::string& id : m_cache.Expired(now)) {
    if (!EndJob(id, kDueStates, ExpireChange(now))) return false;
    Reread(id);
  }
  return true;
}

RunResult QueueRunner::RunOnce() {
  // Jobs that changed under the runner's hands in this pass are left to the
  // next one, so a pass always ends.
  std::set<std::string> skipped;
  while (true) {
    NoticeClockSteps();
    const TimeMs now = m_clock.Now();
    if (now - m_lastTidy >= kTidyIntervalMs) Tidy(now);
    if (now < m_lineFreeAt && !LineFreeAgain()) return RunResult::kLineHeld;
    if (!Refresh() || !ExpireJobs(now)) return StoreFailed();

    const Job* due = m_cache.PickDue(now, m_calls, skipped);
    if (!due) return RunResult::kIdle;
    const Job job = *due;
    if (LineTakenBeforeClaim(now)) return RunResult::kLineHeld;

    // The journal first: a job is never dialled without a record on disk
    // that it is being dialled. The file, not the cache, decides whether
    // the job may be dialled.
    const StoreResult started = m_store.Claim(job.id, m_owner, now);
    if (started == StoreResult::kFailed) return StoreFailed();
    Reread(job.id);
    if (started != StoreResult::kOk) {
      skipped.insert(job.id);
      continue;
    }
    std::optional<Job> dialling = m_store.Read(job.id);
    if (!dialling) {
      m_problem = "the job " + job.id + " cannot be read back: it is not dialled";
      return RunResult::kStoreFailed;
    }
    const std::optional<RunResult> stop = Dial(*dialling, now);
    if (stop) return *stop;
  }
}

std::optional<RunResult> QueueRunner::Dial(const Job& dialling, TimeMs start) {
  JobStages stages(m_store, dialling.id, m_owner);
  const SendOutcome outcome = m_sender.Send(dialling, stages);
  const TimeMs end = m_clock.Now();
  if (MadeACall(Attempt{start, end, outcome})) m_calls.Record(dialling.number, start);
  const StateChange next = AfterAttempt(dialling, outcome, end);
  // Should this write fail, the job stays in its call on disk: never dialled
  // again by this runner, and for the next one as far as its stages say.
  const StoreResult ended = m_store.JournalAttemptEnd(dialling.id, end, outcome, next);
  if (ended != StoreResult::kOk) return StoreFailed();
  if (IsEnded(next.state) || next.state == JobState::kPossiblySent) {
    if (const std::optional<Job> told = m_store.Read(dialling.id)) m_listener.JobEnded(*told);
    if (IsEnded(next.state)) m_store.MoveToDone(dialling.id);
  }
  Reread(dialling.id);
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
  if (!Refresh()) return m_clock.Now() + kLineWaitMs;
  std::optional<TimeMs> next = m_cache.NextEvent(m_calls, m_lineFreeAt);
  // A long-running runner tidies up now and then, even when nothing is due.
  if (next) next = std::min(*next, m_lastTidy + kTidyIntervalMs);
  // During a line wait the port is looked at again every little while.
  if (m_linePolled && next && m_lineFreeAt > m_clock.Now()) {
    next = std::min(*next, m_clock.Now() + kLinePollMs);
  }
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
  // first; the job is not claimed, and nothing is counted.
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
