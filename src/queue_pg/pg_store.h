// The job store in a PostgreSQL database, shared by the runners of several
// hosts: the same jobs, states and journal as the folder store, in tables
// (pg_schema.h), reached through libpq.
//
// The store is named by a libpq connection string, a URI
// ("postgresql:///beepline?host=/run/postgresql") or "key=value" pairs. A
// string that holds a password is refused: passwords belong in ~/.pgpass
// or a passfile, never in a settings file or on a command line.
//
// Every statement takes its values as parameters (PQexecParams), never as
// SQL text. Leases, heartbeats and the dial log's times come from the
// database's clock, so that hosts whose clocks disagree still agree on them;
// every time the store stamps (claims, stages, ends, expiries) is the
// database's too, and the jobs it returns show them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/defaults.h"
#include "queue/store.h"

namespace beepline::queue {

namespace pg {
class Connection;
}

// Whether store names a database rather than a folder: a postgresql:// or
// postgres:// URI, or a libpq "key=value" string.
bool IsDatabaseStore(std::string_view store);

// The reason a connection string cannot be used (not one, or holding a
// password), or nullopt when it can. The reason never repeats the string.
std::optional<std::string> CheckConnInfo(const std::string& conninfo);

// Creates the store's tables in the database, or brings an older schema up
// to this program's, in one transaction under an advisory lock: running it
// twice, or on two hosts at once, does no harm. True with what was done in
// *report ("created the queue's tables (schema version 1)", "the queue's
// tables are up to date (schema version 1)"), false with the reason.
bool InitPgStore(const std::string& conninfo, std::string* report);

// Connects to the database store and checks its schema: null with the
// reason when the string is refused, the database cannot be reached, or its
// tables are missing or of a version this program does not know.
std::unique_ptr<JobStore> OpenPgStore(const std::string& conninfo, const QueueTimings& timings,
                                      std::string* reason);

class PgJobStore final : public JobStore {
 public:
  ~PgJobStore() override;

  static std::unique_ptr<PgJobStore> Open(const std::string& conninfo, const QueueTimings& timings,
                                          std::string* reason);

  StoreResult AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                      TimeMs keyWindowMs) override;
  JobList List(JobSet which) override;
  std::optional<Job> Read(std::string_view id) override;
  std::unique_ptr<RunnerLock> Register(Claimant& owner, TimeMs leaseMs,
                                       std::string* reason) override;
  Claimed ClaimNext(const Claimant& owner, const ClaimFilter& filter, const CallRule& rule,
                    TimeMs now) override;
  std::optional<TimeMs> NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                      TimeMs now) override;
  StoreResult ExpireDue(TimeMs now, std::vector<Job>& ended) override;
  StoreResult JournalStage(const Fence& fence, AttemptStage stage, TimeMs now) override;
  StoreResult JournalAttemptEnd(const Fence& fence, TimeMs when, std::optional<SendOutcome> outcome,
                                const StateChange& next) override;
  StoreResult ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                            const StateChange& next) override;
  StoreResult TakeOverLapsed(const Claimant& owner, TimeMs now, std::vector<Job>& taken) override;
  StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                       const StateChange& change) override;
  StoreResult MoveToDone(std::string_view id) override;
  int RemoveOldDone(TimeMs endedBefore) override;
  std::unique_ptr<StoreWaker> Watch(std::string* reason) override;
  std::string LastError() const override;

 private:
  PgJobStore(std::string conninfo, const QueueTimings& timings);

  // The connection, made again when it was lost; null with LastError set.
  pg::Connection* Connected();
  StoreResult Fail(std::string text);
  // Fail with the database's reason, the transaction under way rolled back.
  StoreResult FailIn(pg::Connection& conn, std::string text);
  StoreResult InsertJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate, TimeMs keyWindowMs);
  // Whether the job exists: kWrongState when it does (a change found it in
  // another state), kNotFound when it does not, kFailed.
  StoreResult Missing(std::string_view id);
  // One try of ClaimNext with the numbers found at their limit left out;
  // nullopt when the picked job's number turned out to be at its limit
  // (added to blocked), so that the next try looks further.
  std::optional<Claimed> TryClaim(const Claimant& owner, const ClaimFilter& filter,
                                  const CallRule& rule, std::vector<std::string>& blocked);
  StoreResult EndAttempt(const Fence& fence, TimeMs when, std::optional<SendOutcome> outcome,
                         const StateChange& next, bool replay);

  std::string m_conninfo;
  QueueTimings m_timings;
  std::unique_ptr<pg::Connection> m_conn;
  mutable std::mutex m_mutex;
  std::string m_lastError;
};

}  // namespace beepline::queue
