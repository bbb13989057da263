#include "queue_pg/pg_store.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "queue_pg/pg_connection.h"
#include "queue_pg/pg_schema.h"

namespace beepline::queue {
namespace {

using pg::Bool;
using pg::Bytes;
using pg::Int;
using pg::Maybe;
using pg::Null;
using pg::Param;
using pg::Result;
using pg::Text;

// How often Add draws a new id when the one it drew is taken.
constexpr int kIdTries = 16;

// The channel that tells runners of new or requeued jobs; the payload is
// empty, the jobs are read from the tables.
constexpr const char* kNotifySql = "SELECT pg_notify('beepline_jobs', '')";

// A job's columns, then its attempts as "START END OUTCOME STAGE" joined by
// ",", END and OUTCOME "-" while it runs.
constexpr const char* kJobColumns =
    "j.id, j.created, j.origin, j.intake_key, j.number, j.carrier, j.is_numeric, j.ntt_group,"
    " j.tele_mode, j.log_name, j.message, j.code_string, j.not_before, j.expire_minutes,"
    " j.max_attempts, j.retry_delay_seconds, j.on_done, j.state, j.next_try, j.ended, j.expired,"
    " j.count_from, j.claimant_host, j.claimant_port, j.claimant_incarnation,"
    " (SELECT string_agg(a.start_ms || ' ' || coalesce(a.end_ms::text, '-') || ' ' ||"
    " coalesce(a.outcome, '-') || ' ' || a.stage, ',' ORDER BY a.n)"
    " FROM beepline_attempts a WHERE a.job_id = j.id)";

// The rank of a stage, so that a statement can tell forward from back.
int StageRank(AttemptStage stage) { return static_cast<int>(stage); }
constexpr const char* kStageRankSql =
    "CASE a.stage WHEN 'claimed' THEN 0 WHEN 'dialling' THEN 1 ELSE 2 END";

std::optional<std::int64_t> ParseInt(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<Attempt>> ParseAttempts(std::string_view text) {
  std::vector<Attempt> attempts;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view one = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    std::vector<std::string_view> words;
    while (!one.empty()) {
      const std::size_t blank = one.find(' ');
      words.push_back(one.substr(0, blank));
      one = blank == std::string_view::npos ? std::string_view() : one.substr(blank + 1);
    }
    if (words.size() != 4) return std::nullopt;
    Attempt attempt;
    const std::optional<std::int64_t> start = ParseInt(words[0]);
    const std::optional<AttemptStage> stage = ParseStageName(words[3]);
    if (!start || !stage) return std::nullopt;
    attempt.start = *start;
    attempt.stage = *stage;
    if (words[1] != "-") {
      attempt.end = ParseInt(words[1]);
      if (!attempt.end) return std::nullopt;
    }
    if (words[2] != "-") {
      attempt.outcome = ParseOutcomeName(words[2]);
      if (!attempt.outcome) return std::nullopt;
    }
    attempts.push_back(attempt);
  }
  return attempts;
}

// The job of a row selected with kJobColumns, or nullopt for a row that
// holds no valid job (a name this program does not know).
std::optional<Job> JobOfRow(const Result& rows, int row) {
  Job job;
  job.id = rows.Get(row, 0);
  job.created = rows.GetInt(row, 1);
  job.origin = rows.GetBytes(row, 2);
  if (!rows.IsNull(row, 3)) job.intakeKey = rows.GetBytes(row, 3);
  job.number = rows.GetBytes(row, 4);
  job.carrier = static_cast<Carrier>(rows.GetInt(row, 5));
  job.numeric = static_cast<std::int16_t>(rows.GetInt(row, 6));
  job.nttGroup = static_cast<NttPagerGroup>(rows.GetInt(row, 7));
  job.teleMode = static_cast<TeleDisplayMode>(rows.GetInt(row, 8));
  job.logName = rows.GetBytes(row, 9);
  job.message = rows.GetBytes(row, 10);
  job.codeString = rows.GetBytes(row, 11);
  job.notBefore = rows.GetMaybeInt(row, 12);
  job.expireMinutes = static_cast<int>(rows.GetInt(row, 13));
  job.maxAttempts = static_cast<int>(rows.GetInt(row, 14));
  job.retryDelaySeconds = static_cast<int>(rows.GetInt(row, 15));
  job.onDone = rows.GetBytes(row, 16);
  const std::optional<JobState> state = ParseStateName(rows.Get(row, 17));
  if (!state) return std::nullopt;
  job.state = *state;
  job.nextTry = rows.GetMaybeInt(row, 18);
  job.ended = rows.GetMaybeInt(row, 19);
  job.expired = rows.GetBool(row, 20);
  job.countFrom = static_cast<std::size_t>(rows.GetInt(row, 21));
  if (!rows.IsNull(row, 22)) {
    job.claimant = Claimant{rows.Get(row, 22), rows.Get(row, 23), rows.GetInt(row, 24)};
  }
  if (!rows.IsNull(row, 25)) {
    std::optional<std::vector<Attempt>> attempts = ParseAttempts(rows.Get(row, 25));
    if (!attempts) return std::nullopt;
    job.attempts = std::move(*attempts);
  }
  return job;
}

// "{a,b}": a text array of state names for = ANY($n::text[]).
std::string StateArray(const std::vector<JobState>& states) {
  std::string array = "{";
  for (const JobState state : states) {
    if (array.size() > 1) array += ',';
    array += StateName(state);
  }
  return array + "}";
}

// The parameters a state change sets, from $first on: state, next_try,
// ended, expired, restart, reopen_at.
void AddChange(std::vector<Param>& params, const StateChange& change) {
  params.push_back(Text(StateName(change.state)));
  params.push_back(Maybe(change.nextTry));
  params.push_back(Maybe(change.ended));
  params.push_back(Bool(change.expired));
  params.push_back(Bool(change.restart));
  params.push_back(Int(change.reopenAt));
}

// The SET list of a state change whose parameters start at $n.
std::string ChangeSql(int n) {
  const auto p = [n](int i) { return "$" + std::to_string(n + i); };
  return "state = " + p(0) + ", next_try = " + p(1) + "::bigint, ended = " + p(2) +
         "::bigint, expired = " + p(3) + "::boolean, count_from = CASE WHEN " + p(4) +
         "::boolean THEN j.attempt_count ELSE j.count_from END, not_before = CASE WHEN " + p(4) +
         "::boolean THEN " + p(5) + "::bigint ELSE j.not_before END, lease_until = CASE WHEN " +
         p(0) + " = 'dialling' THEN j.lease_until ELSE NULL END";
}

class PgRunnerLock final : public RunnerLock {
 public:
  PgRunnerLock(std::unique_ptr<pg::Connection> conn, std::string host, std::string port)
      : m_conn(std::move(conn)), m_host(std::move(host)), m_port(std::move(port)) {}
  ~PgRunnerLock() override {
    // The advisory lock goes with the connection; the registration goes
    // with its row.
    if (m_conn->Ok()) {
      m_conn->Exec(
          "DELETE FROM beepline_runners WHERE host = $1 AND port = $2 AND incarnation = $3",
          {Text(m_host), Text(m_port), Int(incarnation)});
    }
  }

  std::int64_t incarnation = 0;

 private:
  std::unique_ptr<pg::Connection> m_conn;
  std::string m_host;
  std::string m_port;
};

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return host;
}

}  // namespace

bool IsDatabaseStore(std::string_view store) {
  return store.starts_with("postgresql://") || store.starts_with("postgres://") ||
         (store.find('=') != std::string_view::npos && !store.starts_with('/'));
}

std::optional<std::string> CheckConnInfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = ::PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    std::string reason = "the store is no valid database connection string";
    if (error != nullptr) {
      // libpq's reason names the part it could not read, never the whole.
      reason += ": " + pg::OneLine(error);
      ::PQfreemem(error);
    }
    return reason;
  }
  bool password = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
        option->val[0] != '\0') {
      password = true;
    }
  }
  ::PQconninfoFree(options);
  if (password) {
    return "the store's connection string holds a password, which would be in the clear in "
           "settings, command lines and process lists: put it in ~/.pgpass or a passfile "
           "instead";
  }
  return std::nullopt;
}

bool InitPgStore(const std::string& conninfo, std::string* report) {
  if (const std::optional<std::string> refused = CheckConnInfo(conninfo)) {
    if (report) *report = *refused;
    return false;
  }
  pg::Connection conn(conninfo);
  if (!conn.Ok()) {
    if (report) *report = "cannot reach the queue's database: " + conn.Error();
    return false;
  }
  return pg::Migrate(conn, report);
}

PgJobStore::PgJobStore(std::string conninfo, const PgSettings& settings)
    : m_conninfo(std::move(conninfo)), m_settings(settings), m_runnerHost(HostName()) {}

PgJobStore::~PgJobStore() = default;

std::unique_ptr<PgJobStore> PgJobStore::Open(const std::string& conninfo,
                                             const PgSettings& settings, std::string* reason) {
  const auto refuse = [reason](std::string text) -> std::unique_ptr<PgJobStore> {
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  if (const std::optional<std::string> refused = CheckConnInfo(conninfo)) return refuse(*refused);
  std::unique_ptr<PgJobStore> store(new PgJobStore(conninfo, settings));
  pg::Connection* conn = store->Connected();
  if (conn == nullptr) return refuse(store->m_lastError);
  if (std::string problem = pg::SchemaProblem(*conn); !problem.empty()) {
    return refuse(std::move(problem));
  }
  return store;
}

void PgJobStore::SetRunnerIdentity(std::string host, std::string port) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_runnerHost = std::move(host);
  m_runnerPort = std::move(port);
}

std::string PgJobStore::LastError() const {
  const std::lock_guard<std::mutex> hold(m_mutex);
  return m_lastError;
}

StoreResult PgJobStore::Fail(std::string text) {
  m_lastError = std::move(text);
  return StoreResult::kFailed;
}

pg::Connection* PgJobStore::Connected() {
  if (m_conn && m_conn->Ok()) return m_conn.get();
  m_conn = std::make_unique<pg::Connection>(m_conninfo);
  if (!m_conn->Ok()) {
    Fail("cannot reach the queue's database: " + m_conn->Error());
    m_conn.reset();
    return nullptr;
  }
  return m_conn.get();
}

StoreResult PgJobStore::Missing(std::string_view id) {
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  const Result found = conn->Exec("SELECT done FROM beepline_jobs WHERE id = $1", {Text(id)});
  if (!found.Ok()) return Fail("cannot read the job " + std::string(id) + ": " + found.Error());
  return found.Rows() == 0 ? StoreResult::kNotFound : StoreResult::kWrongState;
}

StoreResult PgJobStore::Add(Job& job) {
  std::vector<Job> jobs{job};
  std::vector<bool> duplicate;
  const StoreResult result = AddAll(jobs, duplicate);
  job.id = jobs[0].id;
  if (result == StoreResult::kOk && duplicate[0]) return StoreResult::kDuplicate;
  return result;
}

StoreResult PgJobStore::AddAll(std::vector<Job>& jobs, std::vector<bool>& duplicate) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  duplicate.assign(jobs.size(), false);
  for (Job& job : jobs) {
    job.id.clear();
    job.batch.clear();
  }
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  if (!conn->Exec("BEGIN").Ok()) return Fail("cannot add the jobs: " + conn->Error());
  const StoreResult result = InsertJobs(jobs, duplicate);
  if (result != StoreResult::kOk) {
    conn->Exec("ROLLBACK");
    for (Job& job : jobs) job.id.clear();
    return result;
  }
  const bool fresh = std::find(duplicate.begin(), duplicate.end(), false) != duplicate.end();
  if (fresh) conn->Exec(kNotifySql);
  if (const Result commit = conn->Exec("COMMIT"); !commit.Ok()) {
    for (Job& job : jobs) job.id.clear();
    return Fail("cannot add the jobs: " + commit.Error());
  }
  return StoreResult::kOk;
}

StoreResult PgJobStore::InsertJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate) {
  pg::Connection& conn = *m_conn;
  static const std::string insert =
      "INSERT INTO beepline_jobs (id, created, origin, intake_key, number, carrier, is_numeric,"
      " ntt_group, tele_mode, log_name, message, code_string, not_before, expire_minutes,"
      " max_attempts, retry_delay_seconds, on_done, state, next_try, ended, expired, count_from,"
      " attempt_count, claimant_host, claimant_port, claimant_incarnation)"
      " VALUES ($1, $2, $3::bytea, $4::bytea, $5::bytea, $6, $7, $8, $9, $10::bytea, $11::bytea,"
      " $12::bytea, $13::bigint, $14, $15, $16, $17::bytea, $18, $19::bigint, $20::bigint, $21,"
      " $22, $23, $24, $25, $26::bigint)"
      " ON CONFLICT DO NOTHING RETURNING id";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Job& job = jobs[i];
    bool stored = false;
    for (int attempt = 0; attempt < kIdTries && !stored; ++attempt) {
      job.id = NewJobId(job.created);
      const std::vector<Param> params{
          Text(job.id),
          Int(job.created),
          Bytes(job.origin),
          job.intakeKey.empty() ? Null() : Bytes(job.intakeKey),
          Bytes(job.number),
          Int(static_cast<int>(job.carrier)),
          Int(job.numeric),
          Int(static_cast<int>(job.nttGroup)),
          Int(static_cast<int>(job.teleMode)),
          Bytes(job.logName),
          Bytes(job.message),
          Bytes(job.codeString),
          Maybe(job.notBefore),
          Int(job.expireMinutes),
          Int(job.maxAttempts),
          Int(job.retryDelaySeconds),
          Bytes(job.onDone),
          Text(StateName(job.state)),
          Maybe(job.nextTry),
          Maybe(job.ended),
          Bool(job.expired),
          Int(static_cast<std::int64_t>(job.countFrom)),
          Int(static_cast<std::int64_t>(job.attempts.size())),
          job.claimant ? Text(job.claimant->host) : Null(),
          job.claimant ? Text(job.claimant->port) : Null(),
          job.claimant ? Int(job.claimant->incarnation) : Null(),
      };
      const Result inserted = conn.Exec(insert, params);
      if (!inserted.Ok()) return Fail("cannot add a job: " + inserted.Error());
      if (inserted.Rows() == 1) {
        stored = true;
        break;
      }
      // No row: the intake key is taken (by an earlier job, or one of this
      // batch), or the id was drawn twice.
      if (!job.intakeKey.empty()) {
        const Result taken = conn.Exec("SELECT id FROM beepline_jobs WHERE intake_key = $1::bytea",
                                       {Bytes(job.intakeKey)});
        if (!taken.Ok()) return Fail("cannot add a job: " + taken.Error());
        if (taken.Rows() == 1) {
          job.id = taken.Get(0, 0);
          duplicate[i] = true;
          break;
        }
      }
    }
    if (!stored && !duplicate[i]) return Fail("cannot find a free job id in the queue's database");
    if (duplicate[i]) continue;
    const Claimant owner = job.claimant.value_or(Claimant{});
    for (std::size_t n = 0; n < job.attempts.size(); ++n) {
      const Attempt& attempt = job.attempts[n];
      const Result added = conn.Exec(
          "INSERT INTO beepline_attempts (job_id, n, start_ms, end_ms, outcome, stage,"
          " claimant_host, claimant_port, claimant_incarnation)"
          " VALUES ($1, $2, $3, $4::bigint, $5, $6, $7, $8, $9)",
          {Text(job.id), Int(static_cast<std::int64_t>(n + 1)), Int(attempt.start),
           Maybe(attempt.end), attempt.outcome ? Text(OutcomeName(*attempt.outcome)) : Null(),
           Text(StageName(attempt.stage)), Text(owner.host), Text(owner.port),
           Int(owner.incarnation)});
      if (!added.Ok()) return Fail("cannot add a job's attempts: " + added.Error());
    }
  }
  return StoreResult::kOk;
}

JobList PgJobStore::List(JobSet which) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  JobList list;
  pg::Connection* conn = Connected();
  if (conn == nullptr) {
    list.failed = true;
    return list;
  }
  std::string sql = std::string("SELECT ") + kJobColumns + " FROM beepline_jobs j";
  if (which == JobSet::kActive) sql += " WHERE NOT j.done";
  if (which == JobSet::kDone) sql += " WHERE j.done";
  sql += " ORDER BY j.created, j.id";
  const Result rows = conn->Exec(sql);
  if (!rows.Ok()) {
    Fail("cannot list the queue's jobs: " + rows.Error());
    list.failed = true;
    return list;
  }
  list.jobs.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int row = 0; row < rows.Rows(); ++row) {
    std::optional<Job> job = JobOfRow(rows, row);
    if (job) {
      list.jobs.push_back(std::move(*job));
    } else {
      list.unreadable.push_back("job " + rows.Get(row, 0) + " in the queue's database");
    }
  }
  return list;
}

std::optional<Job> PgJobStore::Read(std::string_view id) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return std::nullopt;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return std::nullopt;
  const Result rows = conn->Exec(
      std::string("SELECT ") + kJobColumns + " FROM beepline_jobs j WHERE j.id = $1", {Text(id)});
  if (!rows.Ok()) {
    Fail("cannot read the job " + std::string(id) + ": " + rows.Error());
    return std::nullopt;
  }
  if (rows.Rows() != 1) return std::nullopt;
  return JobOfRow(rows, 0);
}

StoreResult PgJobStore::Claim(std::string_view id, const Claimant& owner, TimeMs when) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  // One statement, committed at once: the job is locked (a job that
  // another runner is claiming is skipped, not waited for), marked with
  // its claimant, attempt and lease, and its attempt begun.
  const Result claimed = conn->Exec(
      "WITH pick AS ("
      "  SELECT id FROM beepline_jobs"
      "  WHERE id = $1 AND NOT done AND state IN ('queued', 'waiting')"
      "  FOR UPDATE SKIP LOCKED),"
      " claimed AS ("
      "  UPDATE beepline_jobs j SET state = 'dialling', next_try = NULL, claimant_host = $2,"
      "   claimant_port = $3, claimant_incarnation = $4, attempt_count = j.attempt_count + 1,"
      "   lease_until = clock_timestamp() + make_interval(secs => $6::integer)"
      "  FROM pick WHERE j.id = pick.id RETURNING j.id, j.attempt_count)"
      " INSERT INTO beepline_attempts (job_id, n, start_ms, stage, claimant_host, claimant_port,"
      "  claimant_incarnation)"
      " SELECT id, attempt_count, $5::bigint, 'claimed', $2::text, $3::text, $4::bigint"
      " FROM claimed RETURNING n",
      {Text(id), Text(owner.host), Text(owner.port), Int(owner.incarnation), Int(when),
       Int(m_settings.leaseSeconds)});
  if (!claimed.Ok())
    return Fail("cannot claim the job " + std::string(id) + ": " + claimed.Error());
  if (claimed.Rows() == 1) return StoreResult::kOk;
  return Missing(id);
}

StoreResult PgJobStore::JournalStage(std::string_view id, const Claimant& owner,
                                     AttemptStage stage) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  // The stage, the renewed lease and, for the dial, the dial log's row:
  // one statement, so one commit, before the modem is told anything.
  const Result staged = conn->Exec(
      std::string("WITH staged AS ("
                  "  UPDATE beepline_attempts a SET stage = $5 FROM beepline_jobs j"
                  "  WHERE j.id = $1 AND a.job_id = j.id AND a.n = j.attempt_count"
                  "   AND j.state = 'dialling' AND NOT j.done AND a.end_ms IS NULL"
                  "   AND j.claimant_host = $2 AND j.claimant_port = $3"
                  "   AND j.claimant_incarnation = $4 AND ") +
          kStageRankSql +
          " < $6::integer"
          "  RETURNING a.job_id, a.n, j.number),"
          " renewed AS ("
          "  UPDATE beepline_jobs j SET lease_until = clock_timestamp() +"
          "   make_interval(secs => $7::integer) FROM staged WHERE j.id = staged.job_id),"
          " logged AS ("
          "  INSERT INTO beepline_dial_log (number, job_id, attempt, host, port, incarnation)"
          "  SELECT number, job_id, n, $2::text, $3::text, $4::bigint FROM staged"
          "  WHERE $5::text = 'dialling')"
          " SELECT count(*) FROM staged",
      {Text(id), Text(owner.host), Text(owner.port), Int(owner.incarnation), Text(StageName(stage)),
       Int(StageRank(stage)), Int(m_settings.leaseSeconds)});
  if (!staged.Ok()) {
    return Fail("cannot journal the job " + std::string(id) + ": " + staged.Error());
  }
  if (staged.Rows() == 1 && staged.GetInt(0, 0) == 1) return StoreResult::kOk;
  return Missing(id);
}

StoreResult PgJobStore::JournalAttemptEnd(std::string_view id, TimeMs when, SendOutcome outcome,
                                          const StateChange& next) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  std::vector<Param> params{Text(id), Int(when), Text(OutcomeName(outcome))};
  AddChange(params, next);
  // The attempt's end, the job's next state and the dial log's outcome in
  // one statement: all of them or none.
  const Result ended = conn->Exec(
      "WITH ended AS ("
      "  UPDATE beepline_attempts a SET end_ms = $2, outcome = $3 FROM beepline_jobs j"
      "  WHERE j.id = $1 AND a.job_id = j.id AND a.n = j.attempt_count"
      "   AND j.state = 'dialling' AND NOT j.done AND a.end_ms IS NULL"
      "  RETURNING a.job_id, a.n),"
      " moved AS ("
      "  UPDATE beepline_jobs j SET " +
          ChangeSql(4) +
          "  FROM ended WHERE j.id = ended.job_id RETURNING j.id),"
          " logged AS ("
          "  UPDATE beepline_dial_log d SET outcome = $3 FROM ended"
          "  WHERE d.job_id = ended.job_id AND d.attempt = ended.n)"
          " SELECT count(*) FROM moved",
      params);
  if (!ended.Ok()) return Fail("cannot journal the job " + std::string(id) + ": " + ended.Error());
  if (ended.Rows() == 1 && ended.GetInt(0, 0) == 1) {
    if (next.state == JobState::kQueued || next.state == JobState::kWaiting) conn->Exec(kNotifySql);
    return StoreResult::kOk;
  }
  return Missing(id);
}

StoreResult PgJobStore::SetState(std::string_view id, const std::vector<JobState>& from,
                                 const StateChange& change) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  std::vector<Param> params{Text(id), Text(StateArray(from))};
  AddChange(params, change);
  const Result changed = conn->Exec("UPDATE beepline_jobs j SET " + ChangeSql(3) +
                                        " WHERE j.id = $1 AND NOT j.done"
                                        " AND j.state = ANY($2::text[])",
                                    params);
  if (!changed.Ok())
    return Fail("cannot change the job " + std::string(id) + ": " + changed.Error());
  if (changed.Changed() == 1) {
    if (change.state == JobState::kQueued || change.state == JobState::kWaiting) {
      conn->Exec(kNotifySql);
    }
    return StoreResult::kOk;
  }
  return Missing(id);
}

StoreResult PgJobStore::MoveToDone(std::string_view id) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  const Result moved = conn->Exec(
      "UPDATE beepline_jobs SET done = true, lease_until = NULL"
      " WHERE id = $1 AND NOT done AND state IN ('sent', 'failed', 'cancelled')",
      {Text(id)});
  if (!moved.Ok()) return Fail("cannot move the job " + std::string(id) + ": " + moved.Error());
  if (moved.Changed() == 1) return StoreResult::kOk;
  const Result found = conn->Exec("SELECT done FROM beepline_jobs WHERE id = $1", {Text(id)});
  if (!found.Ok()) return Fail("cannot read the job " + std::string(id) + ": " + found.Error());
  // A job that is done already is not among the active ones to move.
  if (found.Rows() == 0 || found.GetBool(0, 0)) return StoreResult::kNotFound;
  return StoreResult::kWrongState;
}

int PgJobStore::RemoveOldDone(TimeMs endedBefore) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  pg::Connection* conn = Connected();
  if (conn == nullptr) return 0;
  const Result removed = conn->Exec(
      "DELETE FROM beepline_jobs WHERE done AND coalesce(ended, created) < $1", {Int(endedBefore)});
  if (!removed.Ok()) {
    Fail("cannot remove old jobs: " + removed.Error());
    return 0;
  }
  // The dial log needs no more than the calls of the last hours; a week's
  // worth goes with the jobs of that week.
  conn->Exec(
      "DELETE FROM beepline_dial_log d WHERE NOT EXISTS"
      " (SELECT 1 FROM beepline_jobs j WHERE j.id = d.job_id)"
      " AND d.dialled_at < clock_timestamp() - interval '1 day'");
  return static_cast<int>(removed.Changed());
}

std::unique_ptr<RunnerLock> PgJobStore::TakeRunnerLock(std::string* reason) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  const auto refuse = [reason](std::string text) -> std::unique_ptr<RunnerLock> {
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  // The lock is a connection of its own, whose advisory lock lasts while it
  // does: a runner that dies loses it with its connection.
  auto conn = std::make_unique<pg::Connection>(m_conninfo);
  if (!conn->Ok()) return refuse("cannot reach the queue's database: " + conn->Error());
  const Result locked =
      conn->Exec("SELECT pg_try_advisory_lock($1::integer, hashtext($2 || ' ' || $3))",
                 {Int(pg::kLockRunner), Text(m_runnerHost), Text(m_runnerPort)});
  if (!locked.Ok()) return refuse("cannot lock the queue's database: " + locked.Error());
  if (!locked.GetBool(0, 0)) {
    std::string text = "the queue's database already has a runner for " + m_runnerHost +
                       (m_runnerPort.empty() ? "" : " " + m_runnerPort);
    const Result holder = conn->Exec(
        "SELECT pid, incarnation FROM beepline_runners WHERE host = $1 AND port = $2"
        " ORDER BY heartbeat DESC LIMIT 1",
        {Text(m_runnerHost), Text(m_runnerPort)});
    if (holder.Ok() && holder.Rows() == 1) {
      text += " (process " + holder.Get(0, 0) + ", incarnation " + holder.Get(0, 1) + ")";
    }
    return refuse(std::move(text));
  }
  // Rows of runners of this host and port that died are no runners.
  conn->Exec("DELETE FROM beepline_runners WHERE host = $1 AND port = $2",
             {Text(m_runnerHost), Text(m_runnerPort)});
  const Result registered = conn->Exec(
      "INSERT INTO beepline_runners (host, port, incarnation, pid)"
      " VALUES ($1, $2, nextval('beepline_incarnation'), $3) RETURNING incarnation",
      {Text(m_runnerHost), Text(m_runnerPort), Int(::getpid())});
  if (!registered.Ok()) return refuse("cannot register the runner: " + registered.Error());
  auto lock = std::make_unique<PgRunnerLock>(std::move(conn), m_runnerHost, m_runnerPort);
  lock->incarnation = registered.GetInt(0, 0);
  return lock;
}

}  // namespace beepline::queue
