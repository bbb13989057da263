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
// the job's own journal keeps the times its runner gives.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/store.h"

namespace beepline::queue {

namespace pg {
class Connection;
}

// What the database store's rules can be set to; the defaults suit a real
// queue, the tests shorten them.
struct PgSettings {
  int leaseSeconds = 60;        // a claim's lease, renewed at every stage
  int heartbeatSeconds = 15;    // how often a runner says it lives
  int pollMilliseconds = 2000;  // the poll behind the notifications
};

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

class PgJobStore final : public JobStore {
 public:
  ~PgJobStore() override;

  // Connects and checks the schema: null with the reason in *reason when
  // the string is refused, the database cannot be reached, or its schema is
  // missing or one this program does not know.
  static std::unique_ptr<PgJobStore> Open(const std::string& conninfo, const PgSettings& settings,
                                          std::string* reason);

  StoreResult Add(Job& job) override;
  StoreResult AddAll(std::vector<Job>& jobs, std::vector<bool>& duplicate) override;
  JobList List(JobSet which) override;
  std::optional<Job> Read(std::string_view id) override;
  StoreResult Claim(std::string_view id, const Claimant& owner, TimeMs when) override;
  StoreResult JournalStage(std::string_view id, const Claimant& owner, AttemptStage stage) override;
  StoreResult JournalAttemptEnd(std::string_view id, TimeMs when, SendOutcome outcome,
                                const StateChange& next) override;
  StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                       const StateChange& change) override;
  StoreResult MoveToDone(std::string_view id) override;
  int RemoveOldDone(TimeMs endedBefore) override;
  std::unique_ptr<RunnerLock> TakeRunnerLock(std::string* reason) override;
  std::string LastError() const override;

  // The identity the runner lock registers (host and port; the incarnation
  // is drawn fresh by the database).
  void SetRunnerIdentity(std::string host, std::string port);

  const PgSettings& Settings() const { return m_settings; }

 private:
  PgJobStore(std::string conninfo, const PgSettings& settings);

  // The connection, made again when it was lost; null with LastError set.
  pg::Connection* Connected();
  StoreResult Fail(std::string text);
  StoreResult InsertJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate);
  // Whether the job exists: kWrongState when it does (a change found it in
  // another state), kNotFound when it does not, kFailed.
  StoreResult Missing(std::string_view id);

  std::string m_conninfo;
  PgSettings m_settings;
  std::unique_ptr<pg::Connection> m_conn;
  std::string m_runnerHost;
  std::string m_runnerPort;
  mutable std::mutex m_mutex;
  std::string m_lastError;
};

}  // namespace beepline::queue
