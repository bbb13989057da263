#include "queue_runner.h"

#include <time.h>

#include <algorithm>
#include <set>

namespace beepline::queue {
namespace {

const std::vector<JobState> kDueStates = {JobState::kQueued, JobState::kWaiting};

void Earliest(std::optional<TimeMs>& earliest, std::optional<TimeMs> t) {
  if (t && (!earliest || *t < *earliest)) earliest = t;
}

}  // namespace

TimeMs SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

RunResult QueueRunner::StoreFailed() {
  problem_ = store_.LastError();
  return RunResult::kStoreFailed;
}

bool QueueRunner::Start(std::string* reason) {
  lock_ = store_.TakeRunnerLock(reason);
  if (!lock_) return false;
  const TimeMs now = clock_.Now();
  const JobList all = store_.List(JobSet::kAll);
  calls_ = CallHistory::FromJobs(all.jobs);
  for (const Job& job : all.jobs) {
    if (job.state == JobState::kDialling) {
      // Whether the page went out is not known: it is never dialled again
      // unless the user asks for it.
      StateChange change;
      change.state = JobState::kPossiblySent;
      if (store_.SetState(job.id, {JobState::kDialling}, change) == StoreResult::kOk) {
        if (const std::optional<Job> found = store_.Read(job.id)) listener_.JobEnded(*found);
      }
    } else if (IsEnded(job.state)) {
      // A runner that stopped between the end of a job and its move; the
      // listener has heard of it then. Done jobs are refused, harmlessly.
      store_.MoveToDone(job.id);
    }
  }
  Tidy(now);
  return true;
}

void QueueRunner::Tidy(TimeMs now) {
  store_.RemoveOldDone(now - kDoneKeepMs);
  lastTidy_ = now;
}

bool QueueRunner::EndJob(std::string_view id, const std::vector<JobState>& from,
                         const StateChange& change) {
  const StoreResult result = store_.SetState(id, from, change);
  if (result == StoreResult::kFailed) return false;
  if (result != StoreResult::kOk) return true;  // changed meanwhile (cancelled, say)
  if (const std::optional<Job> ended = store_.Read(id)) listener_.JobEnded(*ended);
  // A failed move leaves an ended job among the active ones; it is never
  // dialled, and the next pass or runner moves it.
  store_.MoveToDone(id);
  return true;
}

RunResult QueueRunner::RunOnce() {
  // Jobs that changed under the runner's hands in this pass are left to the
  // next one, so a pass always ends.
  std::set<std::string> skipped;
  while (true) {
    const TimeMs now = clock_.Now();
    if (now - lastTidy_ >= kTidyIntervalMs) Tidy(now);
    if (now < lineFreeAt_) return RunResult::kLineHeld;

    std::vector<Job> jobs = store_.List(JobSet::kActive).jobs;
    for (const Job& job : jobs) {
      if (HasExpired(job, now) && !EndJob(job.id, kDueStates, ExpireChange(now))) {
        return StoreFailed();
      }
      if (IsEnded(job.state)) store_.MoveToDone(job.id);
    }
    std::erase_if(jobs, [&](const Job& job) {
      return HasExpired(job, now) || IsEnded(job.state) || skipped.contains(job.id);
    });

    const Job* due = PickDueJob(jobs, now, calls_);
    if (!due) return RunResult::kIdle;
    const Job job = *due;

    // The journal first: a job is never dialled without a record on disk
    // that it is being dialled.
    const StoreResult started = store_.JournalAttemptStart(job.id, now);
    if (started == StoreResult::kFailed) return StoreFailed();
    if (started != StoreResult::kOk) {
      skipped.insert(job.id);
      continue;
    }
    std::optional<Job> dialling = store_.Read(job.id);
    if (!dialling) {
      problem_ = "the job " + job.id + " cannot be read back: it is not dialled";
      return RunResult::kStoreFailed;
    }

    const SendOutcome outcome = sender_.Send(*dialling);
    const TimeMs end = clock_.Now();
    if (outcome != SendOutcome::kPortHeld) calls_.Record(job.number, now);
    const StateChange next = AfterAttempt(*dialling, outcome, end);
    // Should this write fail, the job stays dialling on disk: never dialled
    // again by this runner, possibly sent for the next one.
    if (store_.JournalAttemptEnd(job.id, end, outcome, next) != StoreResult::kOk) {
      return StoreFailed();
    }
    if (IsEnded(next.state) || next.state == JobState::kPossiblySent) {
      if (const std::optional<Job> ended = store_.Read(job.id)) listener_.JobEnded(*ended);
      if (IsEnded(next.state)) store_.MoveToDone(job.id);
    }
    if (outcome == SendOutcome::kInterrupted) return RunResult::kInterrupted;
    if (outcome == SendOutcome::kPortHeld) {
      lineFreeAt_ = end + kLineWaitMs;
      return RunResult::kLineHeld;
    }
  }
}

std::optional<TimeMs> QueueRunner::NextEventTime() {
  std::optional<TimeMs> next;
  for (const Job& job : store_.List(JobSet::kActive).jobs) {
    const std::optional<TimeMs> dial = NextDialTime(job, calls_);
    if (!dial) continue;
    Earliest(next, std::max(*dial, lineFreeAt_));
    Earliest(next, ExpiryTime(job));
  }
  // A long-running runner tidies up now and then, even when nothing is due.
  if (next) Earliest(next, lastTidy_ + kTidyIntervalMs);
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
