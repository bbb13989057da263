#include "queue/runner.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace beepline::queue {
namespace {

const std::vector<JobState> kDueStates = {JobState::kQueued, JobState::kWaiting};

void Earliest(std::optional<TimeMs>& earliest, std::optional<TimeMs> t) {
  if (t && (!earliest || *t < *earliest)) earliest = t;
}

}  // namespace

Claimant ThisProcess() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  Claimant owner;
  owner.host = host;
  owner.incarnation = ::getpid();
  return owner;
}

TimeMs SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

RunResult QueueRunner::StoreFailed() {
  m_problem = m_store.LastError();
  return RunResult::kStoreFailed;
}

bool QueueRunner::Start(std::string* reason) {
  m_lock = m_store.TakeRunnerLock(reason);
  if (!m_lock) return false;
  const TimeMs now = m_clock.Now();
  const JobList all = m_store.List(JobSet::kAll);
  m_calls = CallHistory::FromJobs(all.jobs);
  for (const Job& job : all.jobs) {
    if (job.state == JobState::kDialling) {
      // Whether the page went out is not known: it is never dialled again
      // unless the user asks for it.
      StateChange change;
      change.state = JobState::kPossiblySent;
      if (m_store.SetState(job.id, {JobState::kDialling}, change) == StoreResult::kOk) {
        if (const std::optional<Job> found = m_store.Read(job.id)) m_listener.JobEnded(*found);
      }
    } else if (IsEnded(job.state)) {
      // A runner that stopped between the end of a job and its move; the
      // listener has heard of it then. Done jobs are refused, harmlessly.
      m_store.MoveToDone(job.id);
    }
  }
  Tidy(now);
  return true;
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

RunResult QueueRunner::RunOnce() {
  // Jobs that changed under the runner's hands in this pass are left to the
  // next one, so a pass always ends.
  std::set<std::string> skipped;
  while (true) {
    const TimeMs now = m_clock.Now();
    if (now - m_lastTidy >= kTidyIntervalMs) Tidy(now);
    if (now < m_lineFreeAt) return RunResult::kLineHeld;

    JobList listed = m_store.List(JobSet::kActive);
    if (listed.failed) return StoreFailed();
    std::vector<Job> jobs = std::move(listed.jobs);
    for (const Job& job : jobs) {
      if (HasExpired(job, now) && !EndJob(job.id, kDueStates, ExpireChange(now))) {
        return StoreFailed();
      }
      if (IsEnded(job.state)) m_store.MoveToDone(job.id);
    }
    std::erase_if(jobs, [&](const Job& job) {
      return HasExpired(job, now) || IsEnded(job.state) || skipped.contains(job.id);
    });

    const Job* due = PickDueJob(jobs, now, m_calls);
    if (!due) return RunResult::kIdle;
    const Job job = *due;

    // The journal first: a job is never dialled without a record on disk
    // that it is being dialled.
    const StoreResult started = m_store.Claim(job.id, m_owner, now);
    if (started == StoreResult::kFailed) return StoreFailed();
    if (started != StoreResult::kOk) {
      skipped.insert(job.id);
      continue;
    }
    std::optional<Job> dialling = m_store.Read(job.id);
    if (!dialling) {
      m_problem = "the job " + job.id + " cannot be read back: it is not dialled";
      return RunResult::kStoreFailed;
    }

    const SendOutcome outcome = m_sender.Send(*dialling);
    const TimeMs end = m_clock.Now();
    if (outcome != SendOutcome::kPortHeld) m_calls.Record(job.number, now);
    const StateChange next = AfterAttempt(*dialling, outcome, end);
    // Should this write fail, the job stays dialling on disk: never dialled
    // again by this runner, possibly sent for the next one.
    if (m_store.JournalAttemptEnd(job.id, end, outcome, next) != StoreResult::kOk) {
      return StoreFailed();
    }
    if (IsEnded(next.state) || next.state == JobState::kPossiblySent) {
      if (const std::optional<Job> ended = m_store.Read(job.id)) m_listener.JobEnded(*ended);
      if (IsEnded(next.state)) m_store.MoveToDone(job.id);
    }
    if (outcome == SendOutcome::kInterrupted) return RunResult::kInterrupted;
    if (outcome == SendOutcome::kPortHeld) {
      m_lineFreeAt = end + kLineWaitMs;
      return RunResult::kLineHeld;
    }
  }
}

std::optional<TimeMs> QueueRunner::NextEventTime() {
  std::optional<TimeMs> next;
  for (const Job& job : m_store.List(JobSet::kActive).jobs) {
    const std::optional<TimeMs> dial = NextDialTime(job, m_calls);
    if (!dial) continue;
    Earliest(next, std::max(*dial, m_lineFreeAt));
    Earliest(next, ExpiryTime(job));
  }
  // A long-running runner tidies up now and then, even when nothing is due.
  if (next) Earliest(next, m_lastTidy + kTidyIntervalMs);
  return next;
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
