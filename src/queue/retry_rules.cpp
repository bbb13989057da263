#include "queue/retry_rules.h"

#include <algorithm>
#include <functional>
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

CallHistory::CallHistory(CallRule rule) : m_rule(rule) {
  m_rule.maxCalls = std::clamp(m_rule.maxCalls, 1, kMostCallsPerWindow);
  m_rule.windowMs = std::max<TimeMs>(m_rule.windowMs, 0);
}

CallHistory CallHistory::FromJobs(const std::vector<Job>& jobs, CallRule rule) {
  CallHistory history(rule);
  for (const Job& job : jobs) {
    for (const Attempt& attempt : job.attempts) {
      if (MadeACall(attempt)) history.Record(job.number, attempt.start);
    }
  }
  return history;
}

void CallHistory::Record(std::string_view number, TimeMs start) {
  std::vector<TimeMs>& latest = m_latest[NumberKey(number)];
  // Calls may be recorded out of order (from several journals): keep the
  // latest ones, latest first.
  const auto at =
      std::find_if(latest.begin(), latest.end(), [start](TimeMs t) { return start > t; });
  if (at == latest.end() && latest.size() >= static_cast<std::size_t>(m_rule.maxCalls)) return;
  latest.insert(at, start);
  if (latest.size() > static_cast<std::size_t>(m_rule.maxCalls)) latest.pop_back();
}

void CallHistory::Hold(std::string_view id, std::string_view number, TimeMs start) {
  Release(id);
  Held& held = m_held[std::string(id)];
  held.number = NumberKey(number);
  held.start = start;
  m_heldBy[held.number].emplace_back(id);
}

void CallHistory::Release(std::string_view id) {
  const auto it = m_held.find(std::string(id));
  if (it == m_held.end()) return;
  const auto by = m_heldBy.find(it->second.number);
  if (by != m_heldBy.end()) {
    std::erase(by->second, it->first);
    if (by->second.empty()) m_heldBy.erase(by);
  }
  m_held.erase(it);
}

TimeMs CallHistory::EarliestCall(std::string_view number, TimeMs t) const {
  const std::string key = NumberKey(number);
  std::vector<TimeMs> starts;
  if (const auto it = m_latest.find(key); it != m_latest.end()) starts = it->second;
  if (const auto by = m_heldBy.find(key); by != m_heldBy.end()) {
    for (const std::string& id : by->second) starts.push_back(m_held.at(id).start);
  }
  const auto limit = static_cast<std::size_t>(m_rule.maxCalls);
  if (starts.size() < limit) return t;
  // With maxCalls calls on record, the next one must come a whole window
  // after the oldest of the latest of them: a call at exactly that moment
  // has only the later ones within the window before it.
  std::nth_element(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(limit - 1),
                   starts.end(), std::greater<>());
  return std::max(t, starts[limit - 1] + m_rule.windowMs);
}

void CallHistory::Shift(TimeMs delta) {
  for (auto& [number, latest] : m_latest) {
    for (TimeMs& start : latest) start += delta;
  }
  for (auto& [id, held] : m_held) held.start += delta;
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
