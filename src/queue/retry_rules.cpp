#include "queue/retry_rules.h"

#include <algorithm>
#include <limits>

namespace beepline::queue {

std::string NumberKey(std::string_view number) {
  std::string key;
  key.reserve(number.size());
  for (const char c : number) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') key += c;
  }
  return key;
}

CallHistory CallHistory::FromJobs(const std::vector<Job>& jobs) {
  CallHistory history;
  for (const Job& job : jobs) {
    for (const Attempt& attempt : job.attempts) {
      if (MadeACall(attempt)) history.Record(job.number, attempt.start);
    }
  }
  return history;
}

void CallHistory::Record(std::string_view number, TimeMs start) {
  auto& latest = m_latest[NumberKey(number)];
  // Calls may be recorded out of order (from several journals): keep the
  // latest ones, latest first.
  for (std::size_t i = 0; i < latest.size(); ++i) {
    if (!latest[i] || start > *latest[i]) {
      for (std::size_t j = latest.size() - 1; j > i; --j) latest[j] = latest[j - 1];
      latest[i] = start;
      return;
    }
  }
}

TimeMs CallHistory::EarliestCall(std::string_view number, TimeMs t) const {
  const auto it = m_latest.find(NumberKey(number));
  if (it == m_latest.end() || !it->second.back()) return t;
  // With kCallsPerNumber calls on record, the next one must come a whole
  // window after the oldest of them: a call at exactly that moment has only
  // the later ones within the three minutes before it.
  return std::max(t, *it->second.back() + kNumberWindowMs);
}

void CallHistory::Shift(TimeMs delta) {
  for (auto& [number, latest] : m_latest) {
    for (std::optional<TimeMs>& start : latest) {
      if (start) *start += delta;
    }
  }
}

std::optional<TimeMs> OwnDueTime(const Job& job) {
  switch (job.state) {
    case JobState::kQueued:
      // Due from the moment it exists: its creation time is no bound, so
      // that a wall clock set back after it was queued holds nothing up.
      return job.notBefore.value_or(std::numeric_limits<TimeMs>::min());
    case JobState::kWaiting:
      return std::max(job.nextTry.value_or(std::numeric_limits<TimeMs>::min()),
                      job.notBefore.value_or(std::numeric_limits<TimeMs>::min()));
    default:
      return std::nullopt;
  }
}

std::optional<TimeMs> NextDialTime(const Job& job, const CallHistory& calls) {
  const std::optional<TimeMs> own = OwnDueTime(job);
  if (!own) return std::nullopt;
  return calls.EarliestCall(job.number, *own);
}

bool HasExpired(const Job& job, TimeMs now) {
  return (job.state == JobState::kQueued || job.state == JobState::kWaiting) &&
         now >= ExpiryTime(job);
}

StateChange ExpireChange(TimeMs now) {
  StateChange change;
  change.state = JobState::kFailed;
  change.ended = now;
  change.expired = true;
  return change;
}

StateChange AfterAttempt(const Job& job, SendOutcome outcome, TimeMs end) {
  StateChange change;
  switch (outcome) {
    case SendOutcome::kSent:
      change.state = JobState::kSent;
      change.ended = end;
      return change;
    case SendOutcome::kModemError:
    case SendOutcome::kRefused:
    case SendOutcome::kDialUnfinished:
      change.state = JobState::kFailed;
      change.ended = end;
      return change;
    case SendOutcome::kInterrupted:
    case SendOutcome::kPossiblySent:
      change.state = JobState::kPossiblySent;
      return change;
    case SendOutcome::kPortHeld:
    case SendOutcome::kNotDialled: {
      // No call: the job is as due as it was, unless its window closed
      // while the port was held.
      if (end >= ExpiryTime(job)) return ExpireChange(end);
      // The attempt that ends here is still open in the journal and counted
      // as a call there; it was none.
      const bool open = !job.attempts.empty() && !job.attempts.back().outcome;
      const bool called = CountedAttempts(job) - (open ? 1 : 0) > 0;
      change.state = called ? JobState::kWaiting : JobState::kQueued;
      if (called) change.nextTry = end;
      return change;
    }
    case SendOutcome::kBusy:
    case SendOutcome::kNoAnswer:
    case SendOutcome::kNoDialtone:
    case SendOutcome::kNoCarrier:
    case SendOutcome::kModemSilent:
    case SendOutcome::kStopped:
      break;
  }
  // A retryable outcome. The open attempt is already counted.
  if (CountedAttempts(job) >= job.maxAttempts) {
    change.state = JobState::kFailed;
    change.ended = end;
    return change;
  }
  const TimeMs next = end + static_cast<TimeMs>(job.retryDelaySeconds) * kMsPerSecond;
  if (next >= ExpiryTime(job)) {
    change = ExpireChange(end);
    return change;
  }
  change.state = JobState::kWaiting;
  change.nextTry = next;
  return change;
}

const Job* PickDueJob(const std::vector<Job>& jobs, TimeMs now, const CallHistory& calls) {
  for (const Job& job : jobs) {
    const std::optional<TimeMs> due = NextDialTime(job, calls);
    if (due && *due <= now && !HasExpired(job, now)) return &job;
  }
  return nullptr;
}

}  // namespace beepline::queue
