#include "queue/job_cache.h"

#include <algorithm>

namespace beepline::queue {

void JobCache::Clear() {
  m_jobs.clear();
  m_pending.clear();
  m_ready.clear();
  m_expiry.clear();
  m_inCall.clear();
}

void JobCache::Unindex(Entry& entry) {
  if (!entry.due) return;
  const auto& [own, created, id] = *entry.due;
  if (entry.ready) {
    m_ready.erase({created, id});
  } else {
    m_pending.erase(*entry.due);
  }
  m_expiry.erase({ExpiryTime(entry.job), id});
  entry.due.reset();
  entry.ready = false;
}

void JobCache::Put(const Job& job, TimeMs now) {
  Drop(job.id);
  if (IsEnded(job.state)) return;
  Entry& entry = m_jobs[job.id];
  entry.job = job;
  if (job.state == JobState::kDialling) m_inCall.insert(job.id);
  // A retry further off than its delay was planned before the wall clock
  // was set back: it is kept at the delay from the moment that is first
  // seen, and that moment holds however often the job is read again.
  const TimeMs longest = now + static_cast<TimeMs>(job.retryDelaySeconds) * kMsPerSecond;
  if (job.state != JobState::kWaiting || !job.nextTry) {
    m_retryCaps.erase(job.id);
  } else if (*job.nextTry > longest || m_retryCaps.contains(job.id)) {
    const TimeMs cap = m_retryCaps.try_emplace(job.id, longest).first->second;
    entry.job.nextTry = std::min(*job.nextTry, cap);
  }
  if (const std::optional<TimeMs> own = OwnDueTime(entry.job)) {
    entry.due = DueKey{*own, job.created, job.id};
    m_pending.insert(*entry.due);
    m_expiry.insert({ExpiryTime(entry.job), job.id});
  }
}

void JobCache::Remove(std::string_view id) {
  Drop(id);
  m_retryCaps.erase(std::string(id));
}

void JobCache::Drop(std::string_view id) {
  const auto it = m_jobs.find(std::string(id));
  if (it == m_jobs.end()) return;
  Unindex(it->second);
  m_inCall.erase(it->first);
  m_jobs.erase(it);
}

std::vector<std::string> JobCache::Expired(TimeMs now) const {
  std::vector<std::string> ids;
  for (auto it = m_expiry.begin(); it != m_expiry.end() && it->first <= now; ++it) {
    ids.push_back(it->second);
  }
  return ids;
}

const Job* JobCache::Find(std::string_view id) const {
  const auto it = m_jobs.find(std::string(id));
  return it == m_jobs.end() ? nullptr : &it->second.job;
}

const Job* JobCache::PickDue(TimeMs now, const CallHistory& calls,
                             const std::set<std::string>& skip,
                             const std::function<bool(const Job&)>& may) {
  // The jobs whose own times have come join the ready ones.
  while (!m_pending.empty() && std::get<0>(*m_pending.begin()) <= now) {
    const DueKey key = *m_pending.begin();
    m_pending.erase(m_pending.begin());
    Entry& entry = m_jobs.at(std::get<2>(key));
    entry.ready = true;
    m_ready.insert({std::get<1>(key), std::get<2>(key)});
  }
  // The oldest ready job that its number's call limit lets through; those
  // held back by it are few (the calls to one number).
  for (const AgeKey& key : m_ready) {
    if (skip.contains(key.second)) continue;
    const Job& job = m_jobs.at(key.second).job;
    if (may && !may(job)) continue;
    const std::optional<TimeMs> due = NextDialTime(job, calls);
    if (due && *due <= now && !HasExpired(job, now)) return &job;
  }
  return nullptr;
}

std::optional<TimeMs> JobCache::NextEvent(const CallHistory& calls, TimeMs lineFreeAt,
                                          const std::function<bool(const Job&)>& may) const {
  std::optional<TimeMs> next;
  const auto earliest = [&next](TimeMs t) {
    if (!next || t < *next) next = t;
  };
  // Ready jobs wait for their number's call limit (or for the line).
  for (const AgeKey& key : m_ready) {
    const Job& job = m_jobs.at(key.second).job;
    if (may && !may(job)) continue;
    const std::optional<TimeMs> due = NextDialTime(job, calls);
    if (due) earliest(std::max(*due, lineFreeAt));
  }
  // The pending ones in the order of their own times: none after the best
  // found so far can come sooner.
  for (const DueKey& key : m_pending) {
    if (next && std::get<0>(key) >= *next) break;
    const Job& job = m_jobs.at(std::get<2>(key)).job;
    if (may && !may(job)) continue;
    const std::optional<TimeMs> due = NextDialTime(job, calls);
    if (due) earliest(std::max(*due, lineFreeAt));
  }
  if (!m_expiry.empty()) earliest(m_expiry.begin()->first);
  return next;
}

}  // namespace beepline::queue
