// The runner's picture of the active jobs, kept in memory so that picking
// the next job costs the same with ten jobs queued or a hundred thousand.
// It is a hint: the job files stay the truth, a job is claimed from its file
// (which refuses a job that changed meanwhile), and the picture is brought
// up to date from the files that changed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "queue/job.h"
#include "queue/retry_rules.h"

namespace beepline::queue {

class JobCache {
 public:
  // Forgets the jobs (not the retries held to their delay).
  void Clear();

  // job as it is at now: a queued or waiting job is kept and indexed, a job
  // in any other state (in a call, possibly sent, ended) is kept unindexed
  // or dropped when it has ended. A retry further off than the job's retry
  // delay (the wall clock was set back since it was planned) is kept at the
  // delay from now.
  void Put(const Job& job, TimeMs now);
  void Remove(std::string_view id);

  std::size_t Size() const { return m_jobs.size(); }

  // The queued and waiting jobs whose window has closed at now.
  std::vector<std::string> Expired(TimeMs now) const;

  // As PickDueJob: the oldest queued or waiting job whose next dial time has
  // come at now and that has not expired, leaving out the ids in skip;
  // nullptr when there is none. Jobs become ready as their own due times
  // pass, so that only those are looked at.
  // Only the jobs that may lets through are taken (all without it).
  const Job* PickDue(TimeMs now, const CallHistory& calls, const std::set<std::string>& skip,
                     const std::function<bool(const Job&)>& may = {});

  // When the next queued or waiting job that may lets through falls due (no
  // earlier than lineFreeAt), or any queued or waiting job expires, or
  // nullopt when there is none.
  std::optional<TimeMs> NextEvent(const CallHistory& calls, TimeMs lineFreeAt,
                                  const std::function<bool(const Job&)>& may = {}) const;

  // The job with id as last put, or null.
  const Job* Find(std::string_view id) const;

  // The ids of the jobs in a call (dialling), few: one per runner.
  const std::set<std::string>& InCall() const { return m_inCall; }

 private:
  using DueKey = std::tuple<TimeMs, TimeMs, std::string>;  // own due, created, id
  using AgeKey = std::pair<TimeMs, std::string>;           // created, id
  using ExpiryKey = std::pair<TimeMs, std::string>;        // expiry, id

  struct Entry {
    Job job;
    std::optional<DueKey> due;  // queued and waiting jobs
    bool ready = false;         // in m_ready rather than m_pending
  };

  void Unindex(Entry& entry);
  // Remove, keeping a retry held to its delay.
  void Drop(std::string_view id);

  std::unordered_map<std::string, Entry> m_jobs;
  std::set<DueKey> m_pending;      // not due by their own times when last looked at
  std::set<AgeKey> m_ready;        // due by their own times, oldest first
  std::set<ExpiryKey> m_expiry;    // queued and waiting jobs by the end of their window
  std::set<std::string> m_inCall;  // dialling jobs
  // Retries held to their delay after the wall clock was set back, by job;
  // kept across Clear, so that reading the jobs again does not move them.
  std::unordered_map<std::string, TimeMs> m_retryCaps;
};

}  // namespace beepline::queue
