#include "queue_pg/pg_store.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "queue/retry_rules.h"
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
// ",", END and OUTCOME "-" while it runs, then its pin.
#define BEEPLINE_JOB_HEAD                                                                       \
  "j.id, j.created, j.origin, j.intake_key, j.number, j.carrier, j.is_numeric, j.ntt_group,"    \
  " j.tele_mode, j.log_name, j.message, j.code_string, j.not_before, j.expire_minutes,"         \
  " j.max_attempts, j.retry_delay_seconds, j.on_done, j.state, j.next_try, j.ended, j.expired," \
  " j.count_from, j.claimant_host, j.claimant_port, j.claimant_incarnation, "
#define BEEPLINE_JOB_COLUMNS                                                        \
  BEEPLINE_JOB_HEAD                                                                 \
  "(SELECT string_agg(a.start_ms || ' ' || coalesce(a.end_ms::text, '-') || ' ' ||" \
  " coalesce(a.outcome, '-') || ' ' || a.stage, ',' ORDER BY a.n)"                  \
  " FROM beepline_attempts a WHERE a.job_id = j.id), j.via"
constexpr const char* kJobColumns = BEEPLINE_JOB_COLUMNS;
// The same without the attempts, which a list reads in one go beside.
constexpr const char* kListColumns = BEEPLINE_JOB_HEAD "NULL, j.via";

// The database's clock, read once for the statement.
#define BEEPLINE_CLOCK "clock AS MATERIALIZED (SELECT beepline_now_ms() AS now)"

// The end of a job's window (ExpiryTime), and its own due time (OwnDueTime:
// queued jobs from their not-before time, waiting ones from the later of
// their retry and not-before times; no time is no bound), a column that the
// database keeps from the others.
#define BEEPLINE_EXPIRY \
  "(greatest(j.created, coalesce(j.not_before, j.created)) + j.expire_minutes * 60000::bigint)"
#define BEEPLINE_DUE "j.due_at"

// The calls to j's number that count against its limit at clock.now: the
// dial log's within the window ($W), and the jobs of the number claimed
// and not yet dialled.
std::string CallsSql(const std::string& window) {
  return "((SELECT count(*) FROM beepline_dial_log d WHERE d.number_key = j.number_key"
         " AND d.dialled_ms > clock.now - " +
         window +
         "::bigint AND d.dialled_ms <= clock.now) +"
         " (SELECT count(*) FROM beepline_jobs c WHERE c.number_key = j.number_key"
         " AND NOT c.done AND c.state = 'dialling' AND c.open_stage = 'claimed'))";
}

// How long a claim lasts when its runner's registration cannot be found.
constexpr TimeMs kFallbackLeaseMs = 60 * kMsPerSecond;
// The least NextEventTime lies ahead, so that a number held only by a claim
// that another runner is about to dial costs a short sleep, not a spin.
constexpr TimeMs kLeastWaitMs = 100;
// How many numbers at their limit one claim looks past.
constexpr int kClaimTries = 8;
// How long a lost notification connection waits before it is made again:
// doubled from the first to the most.
constexpr TimeMs kFirstReconnectMs = 250;
constexpr TimeMs kMostReconnectMs = 30 * kMsPerSecond;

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

// Fills job from a row selected with kJobColumns; false for a row that
// holds no valid job (a name this program does not know).
bool FillJob(const Result& rows, int row, Job& job) {
  const std::optional<JobState> state = ParseStateName(rows.View(row, 17));
  if (!state) return false;
  job.state = *state;
  job.id = rows.View(row, 0);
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
  job.nextTry = rows.GetMaybeInt(row, 18);
  job.ended = rows.GetMaybeInt(row, 19);
  job.expired = rows.GetBool(row, 20);
  job.countFrom = static_cast<std::size_t>(rows.GetInt(row, 21));
  if (!rows.IsNull(row, 22)) {
    job.claimant = Claimant{rows.Get(row, 22), rows.Get(row, 23), rows.GetInt(row, 24)};
  }
  if (!rows.IsNull(row, 25)) {
    std::optional<std::vector<Attempt>> attempts = ParseAttempts(rows.View(row, 25));
    if (!attempts) return false;
    job.attempts = std::move(*attempts);
  }
  job.via = rows.View(row, 26);
  return true;
}

// The job of a row selected with kJobColumns, or nullopt for a row that
// holds no valid job.
std::optional<Job> JobOfRow(const Result& rows, int row) {
  Job job;
  if (!FillJob(rows, row, job)) return std::nullopt;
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
         "::boolean THEN " + p(5) + "::bigint ELSE j.not_before END, lease_until_ms = CASE WHEN " +
         p(0) + " = 'dialling' THEN j.lease_until_ms ELSE NULL END, open_stage = CASE WHEN " +
         p(0) + " = 'dialling' THEN j.open_stage ELSE NULL END";
}

// A runner's registration: a row with a lease on the database's clock,
// renewed through a connection of its own, so that a heartbeat during a
// call never waits for the runner's own statements.
class PgRunnerLock final : public RunnerLock {
 public:
  PgRunnerLock(std::string conninfo, Claimant owner)
      : m_conninfo(std::move(conninfo)), m_owner(std::move(owner)) {}
  ~PgRunnerLock() override {
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (!Connected()) return;
    // The registration ends, and the claims it still holds lapse at once:
    // the next runner takes them over without waiting for their lease.
    m_conn->Exec(
        "WITH gone AS (DELETE FROM beepline_runners"
        "  WHERE host = $1 AND port = $2 AND incarnation = $3)"
        " UPDATE beepline_jobs SET lease_until_ms = beepline_now_ms() - 1"
        " WHERE NOT done AND state = 'dialling' AND claimant_host = $1 AND claimant_port = $2"
        "  AND claimant_incarnation = $3",
        {Text(m_owner.host), Text(m_owner.port), Int(m_owner.incarnation)});
  }

  StoreResult Renew() override {
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (!Connected()) return StoreResult::kFailed;
    // The registration and the claims it holds, one lease from now; a
    // registration that lapsed is not revived (its jobs may be another's).
    const Result renewed = m_conn->Exec(
        "WITH " BEEPLINE_CLOCK
        ", reg AS (UPDATE beepline_runners r SET heartbeat_ms = clock.now,"
        "   lease_until_ms = clock.now + r.lease_ms FROM clock"
        "  WHERE r.host = $1 AND r.port = $2 AND r.incarnation = $3"
        "   AND r.lease_until_ms >= clock.now RETURNING r.lease_ms),"
        " held AS (UPDATE beepline_jobs j SET lease_until_ms = clock.now + reg.lease_ms"
        "  FROM reg, clock WHERE NOT j.done AND j.state = 'dialling' AND j.claimant_host = $1"
        "   AND j.claimant_port = $2 AND j.claimant_incarnation = $3)"
        " SELECT count(*) FROM reg",
        {Text(m_owner.host), Text(m_owner.port), Int(m_owner.incarnation)});
    if (!renewed.Ok()) {
      if (!m_conn->Ok()) m_conn.reset();
      return StoreResult::kFailed;
    }
    return renewed.GetInt(0, 0) == 1 ? StoreResult::kOk : StoreResult::kLost;
  }

 private:
  bool Connected() {
    if (m_conn && m_conn->Ok()) return true;
    m_conn = std::make_unique<pg::Connection>(m_conninfo);
    if (m_conn->Ok()) return true;
    m_conn.reset();
    return false;
  }

  std::string m_conninfo;
  Claimant m_owner;
  std::mutex m_mutex;
  std::unique_ptr<pg::Connection> m_conn;
};

TimeMs MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

// LISTEN on a connection of its own. A lost connection is made again
// without waiting (PQconnectStart, then a step of PQconnectPoll at each
// look at the waker), after a pause that doubles with each failure up to
// half a minute; meanwhile the runner polls. A waiter may look only at
// Fd() until it is readable, so Fd() takes the steps too.
class PgWaker final : public StoreWaker {
 public:
  PgWaker(std::string conninfo, TimeMs pollMs) : m_conninfo(std::move(conninfo)), m_pollMs(pollMs) {
    Begin();
  }
  ~PgWaker() override { Drop(); }

  int Fd() override {
    Connect();
    if (m_listening || (m_conn != nullptr && m_reading)) return ::PQsocket(m_conn);
    return -1;
  }

  bool Drain() override {
    Connect();
    if (m_conn == nullptr || !m_listening) return TakeReconnected();
    if (::PQconsumeInput(m_conn) == 0) {
      // Lost: whatever came meanwhile is not known.
      Lost();
      return true;
    }
    bool changed = TakeReconnected();
    while (PGnotify* note = ::PQnotifies(m_conn)) {
      changed = true;
      ::PQfreemem(note);
    }
    // The answers to LISTEN itself.
    while (::PQisBusy(m_conn) == 0) {
      PGresult* result = ::PQgetResult(m_conn);
      if (result == nullptr) break;
      ::PQclear(result);
    }
    return changed;
  }

  int PollMs() const override { return static_cast<int>(m_pollMs); }

 private:
  // Starts a connection when none is under way and the pause is over, and
  // takes the steps it can take without waiting.
  void Connect() {
    if (m_conn == nullptr) {
      if (MonotonicMs() < m_retryAt) return;
      Begin();
      if (m_conn == nullptr) return;
    }
    // A step that waits to write goes on at once: a socket is writable
    // but for a moment.
    for (int step = 0; step < 4 && !m_listening && m_conn != nullptr; ++step) {
      if (!Advance()) break;
    }
  }
  void Begin() {
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {m_conninfo.c_str(), "beepline", nullptr};
    m_conn = ::PQconnectStartParams(keywords, values, 1);
    m_listening = false;
    m_reading = false;
    if (m_conn == nullptr || ::PQstatus(m_conn) == CONNECTION_BAD ||
        ::PQsetnonblocking(m_conn, 1) != 0) {
      Lost();
    }
  }
  // One step of the connection; true when the next one may be taken at
  // once (it waits to write).
  bool Advance() {
    switch (::PQconnectPoll(m_conn)) {
      case PGRES_POLLING_FAILED:
        Lost();
        return false;
      case PGRES_POLLING_OK:
        if (::PQsendQuery(m_conn, "LISTEN beepline_jobs") == 0) {
          Lost();
          return false;
        }
        ::PQflush(m_conn);
        m_listening = true;
        m_reading = false;
        // Jobs may have come while nobody listened.
        m_reconnected = true;
        m_pauseMs = kFirstReconnectMs;
        return false;
      case PGRES_POLLING_READING:
        m_reading = true;
        return false;
      default:
        m_reading = false;
        return true;
    }
  }
  bool TakeReconnected() { return std::exchange(m_reconnected, false); }
  void Lost() {
    Drop();
    m_retryAt = MonotonicMs() + m_pauseMs;
    m_pauseMs = std::min(m_pauseMs * 2, kMostReconnectMs);
  }
  void Drop() {
    if (m_conn != nullptr) ::PQfinish(m_conn);
    m_conn = nullptr;
    m_listening = false;
    m_reading = false;
  }

  std::string m_conninfo;
  TimeMs m_pollMs;
  PGconn* m_conn = nullptr;
  bool m_listening = false;
  bool m_reading = false;
  bool m_reconnected = false;
  TimeMs m_pauseMs = kFirstReconnectMs;
  TimeMs m_retryAt = 0;
};

// The ids of a result's first column as a text array literal.
std::string IdArray(const std::vector<std::string>& ids) {
  std::string array = "{";
  for (const std::string& id : ids) {
    if (array.size() > 1) array += ',';
    array += id;  // ids are letters, digits and "-"
  }
  return array + "}";
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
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

std::unique_ptr<JobStore> OpenPgStore(const std::string& conninfo, const QueueTimings& timings,
                                      std::string* reason) {
  return PgJobStore::Open(conninfo, timings, reason);
}

PgJobStore::PgJobStore(std::string conninfo, const QueueTimings& timings)
    : m_conninfo(std::move(conninfo)), m_timings(timings) {}

PgJobStore::~PgJobStore() = default;

std::unique_ptr<PgJobStore> PgJobStore::Open(const std::string& conninfo,
                                             const QueueTimings& timings, std::string* reason) {
  const auto refuse = [reason](std::string text) -> std::unique_ptr<PgJobStore> {
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  if (const std::optional<std::string> refused = CheckConnInfo(conninfo)) return refuse(*refused);
  std::unique_ptr<PgJobStore> store(new PgJobStore(conninfo, timings));
  pg::Connection* conn = store->Connected();
  if (conn == nullptr) return refuse(store->m_lastError);
  if (std::string problem = pg::SchemaProblem(*conn); !problem.empty()) {
    return refuse(std::move(problem));
  }
  return store;
}

std::string PgJobStore::LastError() const {
  const std::lock_guard<std::mutex> hold(m_mutex);
  return m_lastError;
}

StoreResult PgJobStore::Fail(std::string text) {
  m_lastError = std::move(text);
  return StoreResult::kFailed;
}

StoreResult PgJobStore::FailIn(pg::Connection& conn, std::string text) {
  conn.Exec("ROLLBACK");
  return Fail(std::move(text));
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

StoreResult PgJobStore::AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                                TimeMs keyWindowMs) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  duplicate.assign(jobs.size(), false);
  for (Job& job : jobs) {
    job.id.clear();
    job.batch.clear();
  }
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  if (!conn->Exec("BEGIN").Ok()) return Fail("cannot add the jobs: " + conn->Error());
  const StoreResult result = InsertJobs(jobs, duplicate, keyWindowMs);
  if (result != StoreResult::kOk) {
    conn->Exec("ROLLBACK");
    for (Job& job : jobs) job.id.clear();
    return result;
  }
  // Runners that sleep are woken once the jobs are there to be seen.
  if (std::find(duplicate.begin(), duplicate.end(), false) != duplicate.end()) {
    conn->Exec(kNotifySql);
  }
  if (const Result commit = conn->Exec("COMMIT"); !commit.Ok()) {
    for (Job& job : jobs) job.id.clear();
    return Fail("cannot add the jobs: " + commit.Error());
  }
  return StoreResult::kOk;
}

StoreResult PgJobStore::InsertJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                                   TimeMs keyWindowMs) {
  pg::Connection& conn = *m_conn;
  static const std::string insert =
      "INSERT INTO beepline_jobs (id, created, origin, intake_key, number, number_key, carrier,"
      " is_numeric, ntt_group, tele_mode, log_name, message, code_string, not_before,"
      " expire_minutes, max_attempts, retry_delay_seconds, on_done, via, state, next_try, ended,"
      " expired, count_from, attempt_count, claimant_host, claimant_port, claimant_incarnation,"
      " open_stage)"
      " VALUES ($1, $2, $3::bytea, $4::bytea, $5::bytea, $6::bytea, $7, $8, $9, $10, $11::bytea,"
      " $12::bytea, $13::bytea, $14::bigint, $15, $16, $17, $18::bytea, $19, $20, $21::bigint,"
      " $22::bigint, $23, $24, $25, $26, $27, $28::bigint, $29)"
      " ON CONFLICT (id) DO NOTHING RETURNING id";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Job& job = jobs[i];
    if (!job.intakeKey.empty()) {
      // An earlier job of this call with the key.
      for (std::size_t e = 0; e < i && !duplicate[i]; ++e) {
        if (!duplicate[e] && jobs[e].intakeKey == job.intakeKey) {
          duplicate[i] = true;
          job.id = jobs[e].id;
        }
      }
      if (duplicate[i]) continue;
      // Two adds of one key take turns, so that the second finds the first.
      const Result locked =
          conn.Exec("SELECT pg_advisory_xact_lock($1::integer, hashtext($2::text))",
                    {Int(pg::kLockIntakeKey), Text(Hex(job.intakeKey))});
      if (!locked.Ok()) return Fail("cannot add a job: " + locked.Error());
      const Result taken = conn.Exec(
          "SELECT id FROM beepline_jobs WHERE intake_key = $1::bytea"
          " AND created > beepline_now_ms() - $2::bigint ORDER BY created DESC, id LIMIT 1",
          {Bytes(job.intakeKey), Int(keyWindowMs)});
      if (!taken.Ok()) return Fail("cannot add a job: " + taken.Error());
      if (taken.Rows() == 1) {
        job.id = taken.Get(0, 0);
        duplicate[i] = true;
        continue;
      }
    }
    const bool open = !job.attempts.empty() && !job.attempts.back().end;
    bool stored = false;
    for (int attempt = 0; attempt < kIdTries && !stored; ++attempt) {
      job.id = NewJobId(job.created);
      const std::vector<Param> params{
          Text(job.id),
          Int(job.created),
          Bytes(job.origin),
          job.intakeKey.empty() ? Null() : Bytes(job.intakeKey),
          Bytes(job.number),
          Bytes(NumberKey(job.number)),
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
          Text(job.via),
          Text(StateName(job.state)),
          Maybe(job.nextTry),
          Maybe(job.ended),
          Bool(job.expired),
          Int(static_cast<std::int64_t>(job.countFrom)),
          Int(static_cast<std::int64_t>(job.attempts.size())),
          job.claimant ? Text(job.claimant->host) : Null(),
          job.claimant ? Text(job.claimant->port) : Null(),
          job.claimant ? Int(job.claimant->incarnation) : Null(),
          open ? Text(StageName(job.attempts.back().stage)) : Null(),
      };
      const Result inserted = conn.Exec(insert, params);
      if (!inserted.Ok()) return Fail("cannot add a job: " + inserted.Error());
      stored = inserted.Rows() == 1;
    }
    if (!stored) return Fail("cannot find a free job id in the queue's database");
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
  const auto failed = [&](const std::string& text) {
    FailIn(*conn, "cannot list the queue's jobs: " + text);
    list.jobs.clear();
    list.unreadable.clear();
    list.failed = true;
    return list;
  };
  const char* where = which == JobSet::kActive ? " WHERE NOT j.done"
                      : which == JobSet::kDone ? " WHERE j.done"
                                               : "";
  // The jobs and their attempts as of one moment. All the jobs or the
  // active ones come in the order of an index (beepline_jobs_order,
  // beepline_jobs_active): reading it costs far less than sorting every
  // row, which spills to disk past work_mem at 100 000 jobs, but the
  // planner picks the sort; with sorts off for this transaction it sorts
  // only where no index serves (the done jobs).
  if (!conn->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").Ok() ||
      !conn->Exec("SET LOCAL enable_sort = off").Ok()) {
    return failed(conn->Error());
  }
  const Result rows =
      conn->ExecBinary(std::string("SELECT ") + kListColumns + " FROM beepline_jobs j" + where +
                       " ORDER BY j.created, j.id");
  if (!rows.Ok()) return failed(rows.Error());
  const Result attempts =
      conn->ExecBinary(std::string("SELECT a.job_id, a.start_ms, a.end_ms, a.outcome, a.stage"
                                   " FROM beepline_attempts a") +
                       (which == JobSet::kAll ? "" : " JOIN beepline_jobs j ON j.id = a.job_id") +
                       where + " ORDER BY a.job_id, a.n");
  if (!attempts.Ok()) return failed(attempts.Error());
  conn->Exec("COMMIT");
  // Each job is filled in place, its texts copied once from the result.
  list.jobs.reserve(static_cast<std::size_t>(rows.Rows()));
  std::vector<std::string> bad;
  for (int row = 0; row < rows.Rows(); ++row) {
    if (!FillJob(rows, row, list.jobs.emplace_back())) {
      list.jobs.pop_back();
      bad.push_back(rows.Get(row, 0));
    }
  }
  // Only the jobs that were tried need finding: the attempts come by job,
  // so each job is looked up once.
  std::unordered_map<std::string_view, std::size_t> index;
  if (attempts.Rows() > 0) {
    index.reserve(list.jobs.size());
    for (std::size_t i = 0; i < list.jobs.size(); ++i) index.emplace(list.jobs[i].id, i);
  }
  Job* job = nullptr;
  std::string_view jobId;
  for (int row = 0; row < attempts.Rows(); ++row) {
    const std::string_view id = attempts.View(row, 0);
    if (job == nullptr || id != jobId) {
      const auto found = index.find(id);
      job = found == index.end() ? nullptr : &list.jobs[found->second];
      jobId = id;
      if (job == nullptr) continue;
    }
    Attempt attempt;
    attempt.start = attempts.GetInt(row, 1);
    attempt.end = attempts.GetMaybeInt(row, 2);
    const std::optional<AttemptStage> stage = ParseStageName(attempts.View(row, 4));
    const std::optional<SendOutcome> outcome =
        attempts.IsNull(row, 3) ? std::nullopt : ParseOutcomeName(attempts.View(row, 3));
    if (!stage || (!attempts.IsNull(row, 3) && !outcome)) {
      bad.push_back(job->id);
      continue;
    }
    attempt.stage = *stage;
    attempt.outcome = outcome;
    job->attempts.push_back(attempt);
  }
  if (!bad.empty()) {
    // A row this program cannot read is listed, never dropped or sent.
    std::sort(bad.begin(), bad.end());
    bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
    for (const std::string& id : bad) {
      list.unreadable.push_back("job " + id + " in the queue's database");
    }
    std::erase_if(list.jobs, [&](const Job& listed) {
      return std::binary_search(bad.begin(), bad.end(), listed.id);
    });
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

std::unique_ptr<RunnerLock> PgJobStore::Register(Claimant& owner, TimeMs leaseMs,
                                                 std::string* reason) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  const auto refuse = [&](std::string text) -> std::unique_ptr<RunnerLock> {
    if (m_conn && m_conn->Ok()) m_conn->Exec("ROLLBACK");
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  if (!owner.port.empty() &&
      (owner.port.find(':') != std::string::npos || ParseVia(owner.port) != owner.port)) {
    return refuse("'" + owner.port + "' is no port: COM1 to COM4");
  }
  pg::Connection* conn = Connected();
  if (conn == nullptr) return refuse(m_lastError);
  if (!conn->Exec("BEGIN").Ok()) return refuse("cannot register the runner: " + conn->Error());
  // Two runners of one host and port that start at once take turns.
  const Result locked = conn->Exec("SELECT pg_advisory_xact_lock($1::integer, hashtext($2::text))",
                                   {Int(pg::kLockRunner), Text(owner.host + " " + owner.port)});
  if (!locked.Ok()) return refuse("cannot register the runner: " + locked.Error());
  const Result live = conn->Exec(
      "SELECT pid, incarnation FROM beepline_runners"
      " WHERE host = $1 AND port = $2 AND lease_until_ms >= beepline_now_ms()"
      " ORDER BY heartbeat_ms DESC LIMIT 1",
      {Text(owner.host), Text(owner.port)});
  if (!live.Ok()) return refuse("cannot register the runner: " + live.Error());
  if (live.Rows() == 1) {
    return refuse((owner.port.empty() ? std::string() : owner.port + " of ") +
                  "the queue's database already has a runner on " + owner.host + " (process " +
                  live.Get(0, 0) + ", incarnation " + live.Get(0, 1) + ")");
  }
  // Registrations that lapsed are no runners any more.
  conn->Exec("DELETE FROM beepline_runners WHERE host = $1 AND port = $2",
             {Text(owner.host), Text(owner.port)});
  const Result registered = conn->Exec(
      "INSERT INTO beepline_runners (host, port, incarnation, pid, lease_ms, lease_until_ms)"
      " VALUES ($1, $2, nextval('beepline_incarnation'), $3, $4, beepline_now_ms() + $4)"
      " RETURNING incarnation",
      {Text(owner.host), Text(owner.port), Int(::getpid()), Int(leaseMs)});
  if (!registered.Ok()) return refuse("cannot register the runner: " + registered.Error());
  if (const Result commit = conn->Exec("COMMIT"); !commit.Ok()) {
    return refuse("cannot register the runner: " + commit.Error());
  }
  owner.incarnation = registered.GetInt(0, 0);
  return std::make_unique<PgRunnerLock>(m_conninfo, owner);
}

Claimed PgJobStore::ClaimNext(const Claimant& owner, const ClaimFilter& filter,
                              const CallRule& rule, TimeMs /*now*/) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<std::string> blocked;
  for (int i = 0; i < kClaimTries; ++i) {
    if (std::optional<Claimed> claimed = TryClaim(owner, filter, rule, blocked)) return *claimed;
  }
  // Numbers at their limit all the way: nothing for now.
  return Claimed{};
}

std::optional<Claimed> PgJobStore::TryClaim(const Claimant& owner, const ClaimFilter& filter,
                                            const CallRule& rule,
                                            std::vector<std::string>& blocked) {
  pg::Connection* conn = Connected();
  if (conn == nullptr) return Claimed{StoreResult::kFailed, std::nullopt};
  const auto failed = [&](const std::string& text) {
    FailIn(*conn, "cannot claim a job: " + text);
    return Claimed{StoreResult::kFailed, std::nullopt};
  };
  // The database's clock as the transaction begins, given to the pick as a
  // value, so that the planner sees how few jobs are due.
  const Result begun = conn->ExecScript("BEGIN; SELECT beepline_now_ms()");
  if (!begun.Ok() || begun.Rows() != 1) return failed(begun.Ok() ? "no time" : begun.Error());
  // The oldest job this runner may take now, locked; one that another
  // runner is claiming is passed over, never waited for.
  const Result picked = conn->Exec(
      "WITH clock AS (SELECT $6::bigint AS now)"
      " SELECT j.id, encode(j.number_key, 'hex') FROM beepline_jobs j, clock"
      " WHERE NOT j.done AND j.state IN ('queued', 'waiting')"
      "  AND (j.via = '' OR j.via = $2 OR j.via = $1 || ':' || $2)"
      "  AND " BEEPLINE_DUE " <= $6::bigint AND $6::bigint < " BEEPLINE_EXPIRY
      "  AND NOT (encode(j.number_key, 'hex') = ANY($3::text[]))"
      "  AND " +
          CallsSql("$5") +
          " < $4::bigint"
          " ORDER BY j.created, j.id LIMIT 1 FOR UPDATE OF j SKIP LOCKED",
      {Text(filter.host), Text(filter.port), Text(IdArray(blocked)), Int(rule.maxCalls),
       Int(rule.windowMs), Int(begun.GetInt(0, 0))});
  if (!picked.Ok()) return failed(picked.Error());
  if (picked.Rows() == 0) {
    conn->Exec("ROLLBACK");
    return Claimed{};
  }
  const std::string id = picked.Get(0, 0);
  const std::string key = picked.Get(0, 1);
  // The calls to the number are counted under its lock, by a statement
  // that starts once the lock is had: it sees every claim and dial that
  // another runner made of the number before.
  const Result locked =
      conn->ExecSaved("SELECT pg_advisory_xact_lock($1::integer, hashtext($2::text))",
                      {Int(pg::kLockNumber), Text(key)});
  if (!locked.Ok()) return failed(locked.Error());
  // The claim: one statement, committed at once, with the runner's
  // identity, the attempt's number and a lease from the runner's
  // registration.
  const Result claimed = conn->ExecSaved(
      "WITH " BEEPLINE_CLOCK
      ", runner AS (SELECT r.lease_ms FROM beepline_runners r, clock"
      "  WHERE r.host = $2 AND r.port = $3 AND r.incarnation = $4"
      "   AND r.lease_until_ms >= clock.now),"
      " pick AS (SELECT j.id FROM beepline_jobs j, clock"
      "  WHERE j.id = $1 AND NOT j.done AND j.state IN ('queued', 'waiting') AND " +
          CallsSql("$6") +
          " < $5::bigint"
          "  FOR UPDATE OF j SKIP LOCKED),"
          " claimed AS (UPDATE beepline_jobs j SET state = 'dialling', next_try = NULL,"
          "   claimant_host = $2, claimant_port = $3, claimant_incarnation = $4,"
          "   attempt_count = j.attempt_count + 1, open_stage = 'claimed',"
          "   lease_until_ms = clock.now + runner.lease_ms"
          "  FROM pick, clock, runner WHERE j.id = pick.id"
          "  RETURNING j.id, j.attempt_count, clock.now),"
          " begun AS (INSERT INTO beepline_attempts (job_id, n, start_ms, stage, claimant_host,"
          "   claimant_port, claimant_incarnation)"
          "  SELECT id, attempt_count, now, 'claimed', $2::text, $3::text, $4::bigint FROM claimed"
          "  RETURNING job_id)"
          " SELECT (SELECT count(*) FROM runner), (SELECT count(*) FROM begun)",
      {Text(id), Text(owner.host), Text(owner.port), Int(owner.incarnation), Int(rule.maxCalls),
       Int(rule.windowMs)});
  if (!claimed.Ok()) return failed(claimed.Error());
  if (claimed.GetInt(0, 0) == 0) {
    // A runner whose registration lapsed claims nothing until it has
    // registered again.
    FailIn(*conn, "the runner's registration with the queue's database has lapsed");
    return Claimed{StoreResult::kLost, std::nullopt};
  }
  if (claimed.GetInt(0, 1) == 0) {
    // Its number reached its limit meanwhile: look further.
    conn->Exec("ROLLBACK");
    blocked.push_back(key);
    return std::nullopt;
  }
  const Result rows = conn->ExecSaved(
      std::string("SELECT ") + kJobColumns + " FROM beepline_jobs j WHERE j.id = $1", {Text(id)});
  if (!rows.Ok() || rows.Rows() != 1) return failed(rows.Error());
  std::optional<Job> job = JobOfRow(rows, 0);
  if (const Result commit = conn->Exec("COMMIT"); !commit.Ok()) {
    return failed(commit.Error());
  }
  return Claimed{StoreResult::kOk, std::move(job)};
}

std::optional<TimeMs> PgJobStore::NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                                TimeMs /*now*/) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  pg::Connection* conn = Connected();
  if (conn == nullptr) return std::nullopt;
  // Each number's earliest own due time among the jobs this runner may
  // take, no earlier than the number's limit allows; and the end of any
  // waiting job's window. Claims not yet dialled are not counted here: the
  // time may come early, never late.
  const Result next = conn->Exec(
      "WITH " BEEPLINE_CLOCK ", due AS (SELECT j.number_key, min(" BEEPLINE_DUE
      ") AS at FROM beepline_jobs j"
      "  WHERE NOT j.done AND j.state IN ('queued', 'waiting')"
      "   AND (j.via = '' OR j.via = $2 OR j.via = $1 || ':' || $2) GROUP BY j.number_key),"
      " free AS (SELECT greatest(due.at, (SELECT d.dialled_ms + $4::bigint"
      "   FROM beepline_dial_log d, clock WHERE d.number_key = due.number_key"
      "   AND d.dialled_ms > clock.now - $4::bigint"
      "   ORDER BY d.dialled_ms DESC OFFSET $3::bigint - 1 LIMIT 1)) AS at FROM due)"
      " SELECT (SELECT min(at) FROM free), (SELECT min(" BEEPLINE_EXPIRY
      ") FROM beepline_jobs j"
      "  WHERE NOT j.done AND j.state IN ('queued', 'waiting')), clock.now FROM clock",
      {Text(filter.host), Text(filter.port), Int(rule.maxCalls), Int(rule.windowMs)});
  if (!next.Ok() || next.Rows() != 1) {
    Fail("cannot read the queue's next event: " + next.Error());
    return std::nullopt;
  }
  const std::optional<TimeMs> claim = next.GetMaybeInt(0, 0);
  const std::optional<TimeMs> expiry = next.GetMaybeInt(0, 1);
  const TimeMs dbNow = next.GetInt(0, 2);
  if (!claim && !expiry) return std::nullopt;
  const TimeMs at = std::min(claim.value_or(expiry.value_or(0)), expiry.value_or(*claim));
  return std::max(at, dbNow + kLeastWaitMs);
}

StoreResult PgJobStore::ExpireDue(TimeMs /*now*/, std::vector<Job>& ended) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  const Result expired =
      conn->Exec(std::string("WITH " BEEPLINE_CLOCK
                             " UPDATE beepline_jobs j SET state = 'failed', expired = true,"
                             " ended = clock.now, next_try = NULL FROM clock"
                             " WHERE NOT j.done AND j.state IN ('queued', 'waiting')"
                             " AND clock.now >= " BEEPLINE_EXPIRY " RETURNING ") +
                 kJobColumns);
  if (!expired.Ok()) return Fail("cannot end the expired jobs: " + expired.Error());
  for (int row = 0; row < expired.Rows(); ++row) {
    if (std::optional<Job> job = JobOfRow(expired, row)) ended.push_back(std::move(*job));
  }
  return StoreResult::kOk;
}

StoreResult PgJobStore::JournalStage(const Fence& fence, AttemptStage stage, TimeMs /*now*/) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(fence.id)) return StoreResult::kLost;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  // The stage, the renewed lease and, for the dial, the dial log's row:
  // one statement, so one commit, before the modem is told anything.
  const Result staged = conn->ExecSaved(
      std::string("WITH " BEEPLINE_CLOCK
                  ", held AS (SELECT j.id, j.number_key, j.attempt_count, j.open_stage"
                  "  FROM beepline_jobs j WHERE j.id = $1 AND NOT j.done"
                  "   AND j.state = 'dialling' AND j.claimant_host = $2 AND j.claimant_port = $3"
                  "   AND j.claimant_incarnation = $4 AND j.attempt_count = $5"
                  "   AND j.open_stage IS NOT NULL FOR UPDATE OF j),"
                  " forward AS (SELECT held.* FROM held WHERE CASE held.open_stage"
                  "  WHEN 'claimed' THEN 0 WHEN 'dialling' THEN 1 ELSE 2 END < $7::integer),"
                  " staged AS (UPDATE beepline_attempts a SET stage = $6 FROM forward"
                  "  WHERE a.job_id = forward.id AND a.n = forward.attempt_count),"
                  " moved AS (UPDATE beepline_jobs j SET open_stage = $6,"
                  "  lease_until_ms = clock.now + coalesce((SELECT r.lease_ms FROM"
                  "   beepline_runners r WHERE r.host = $2 AND r.port = $3"
                  "   AND r.incarnation = $4), $8::bigint)"
                  "  FROM forward, clock WHERE j.id = forward.id),"
                  " logged AS (INSERT INTO beepline_dial_log (number_key, job_id, attempt, host,"
                  "  port, incarnation, dialled_ms)"
                  "  SELECT number_key, id, attempt_count, $2::text, $3::text, $4::bigint,"
                  "   clock.now FROM forward, clock WHERE $6::text = 'dialling')"
                  " SELECT (SELECT count(*) FROM held), (SELECT count(*) FROM forward)"),
      {Text(fence.id), Text(fence.owner.host), Text(fence.owner.port), Int(fence.owner.incarnation),
       Int(fence.attempt), Text(StageName(stage)), Int(StageRank(stage)), Int(kFallbackLeaseMs)});
  if (!staged.Ok()) {
    return Fail("cannot journal the job " + fence.id + ": " + staged.Error());
  }
  if (staged.GetInt(0, 0) == 0) return StoreResult::kLost;
  return staged.GetInt(0, 1) == 1 ? StoreResult::kOk : StoreResult::kWrongState;
}

StoreResult PgJobStore::JournalAttemptEnd(const Fence& fence, TimeMs when,
                                          std::optional<SendOutcome> outcome,
                                          const StateChange& next) {
  return EndAttempt(fence, when, outcome, next, false);
}

StoreResult PgJobStore::ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                                      const StateChange& next) {
  return EndAttempt(fence, when, outcome, next, true);
}

StoreResult PgJobStore::EndAttempt(const Fence& fence, TimeMs when,
                                   std::optional<SendOutcome> outcome, const StateChange& next,
                                   bool replay) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!IsValidJobId(fence.id)) return StoreResult::kLost;
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  // A call that just ended ends on the database's clock, its retry and end
  // moved with it; a replayed one keeps the times it ended at.
  const std::string shift = replay ? "0::bigint" : "(clock.now - $2::bigint)";
  const std::string end = replay ? "$2::bigint" : "clock.now";
  // The fence: the job is the owner's, at the attempt named, still open.
  // A replay is also taken by a job found possibly sent at that attempt.
  std::string held =
      "j.id = $1 AND NOT j.done AND j.attempt_count = $5 AND j.open_stage IS NOT NULL AND"
      " ((j.state = 'dialling' AND j.claimant_host = $3 AND j.claimant_port = $4"
      " AND j.claimant_incarnation = $6)";
  held += replay ? " OR j.state = 'possibly-sent')" : ")";
  const Result ended = conn->ExecSaved(
      "WITH " BEEPLINE_CLOCK ", held AS (SELECT j.id, j.attempt_count FROM beepline_jobs j WHERE " +
          held +
          " FOR UPDATE OF j),"
          " ended AS (UPDATE beepline_attempts a SET end_ms = " +
          end +
          ", outcome = $7 FROM held, clock"
          "  WHERE a.job_id = held.id AND a.n = held.attempt_count AND $7::text IS NOT NULL),"
          " moved AS (UPDATE beepline_jobs j SET state = $8, next_try = $9::bigint + " +
          shift + ", ended = $10::bigint + " + shift +
          ", expired = $11::boolean,"
          "  open_stage = CASE WHEN $7::text IS NULL THEN j.open_stage ELSE NULL END,"
          "  lease_until_ms = CASE WHEN $8 = 'dialling' THEN j.lease_until_ms ELSE NULL END"
          "  FROM held, clock WHERE j.id = held.id RETURNING j.id),"
          " logged AS (UPDATE beepline_dial_log d SET outcome = $7 FROM held"
          "  WHERE d.job_id = held.id AND d.attempt = held.attempt_count"
          "   AND $7::text IS NOT NULL)"
          " SELECT count(*) FROM moved",
      {Text(fence.id), Int(when), Text(fence.owner.host), Text(fence.owner.port),
       Int(fence.attempt), Int(fence.owner.incarnation),
       outcome ? Text(OutcomeName(*outcome)) : Null(), Text(StateName(next.state)),
       Maybe(next.nextTry), Maybe(next.ended), Bool(next.expired)});
  if (!ended.Ok()) return Fail("cannot journal the job " + fence.id + ": " + ended.Error());
  if (ended.GetInt(0, 0) != 1) return StoreResult::kLost;
  if (next.state == JobState::kQueued || next.state == JobState::kWaiting) conn->Exec(kNotifySql);
  return StoreResult::kOk;
}

StoreResult PgJobStore::TakeOverLapsed(const Claimant& owner, TimeMs /*now*/,
                                       std::vector<Job>& taken) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  pg::Connection* conn = Connected();
  if (conn == nullptr) return StoreResult::kFailed;
  // Each lapsed claim is taken by one runner: the rows are locked, and
  // one that another runner is taking over is passed by.
  const Result over = conn->Exec(
      std::string(
          "WITH " BEEPLINE_CLOCK ", lapsed AS (SELECT j.id FROM beepline_jobs j, clock"
          "  WHERE NOT j.done AND j.state = 'dialling'"
          "   AND NOT (j.claimant_host = $1 AND j.claimant_port = $2"
          "    AND j.claimant_incarnation = $3)"
          "   AND (j.lease_until_ms IS NULL OR j.lease_until_ms < clock.now"
          "    OR (j.claimant_host = $1 AND j.claimant_port = $2))"
          "  FOR UPDATE OF j SKIP LOCKED)"
          " UPDATE beepline_jobs j SET claimant_host = $1, claimant_port = $2,"
          "  claimant_incarnation = $3, lease_until_ms = clock.now + coalesce((SELECT r.lease_ms"
          "   FROM beepline_runners r WHERE r.host = $1 AND r.port = $2"
          "   AND r.incarnation = $3), $4::bigint)"
          " FROM lapsed, clock WHERE j.id = lapsed.id RETURNING ") +
          kJobColumns,
      {Text(owner.host), Text(owner.port), Int(owner.incarnation), Int(kFallbackLeaseMs)});
  if (!over.Ok()) return Fail("cannot take over the lapsed jobs: " + over.Error());
  for (int row = 0; row < over.Rows(); ++row) {
    if (std::optional<Job> job = JobOfRow(over, row)) taken.push_back(std::move(*job));
  }
  return StoreResult::kOk;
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
  if (!changed.Ok()) {
    return Fail("cannot change the job " + std::string(id) + ": " + changed.Error());
  }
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
  const Result moved = conn->ExecSaved(
      "UPDATE beepline_jobs SET done = true, lease_until_ms = NULL"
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
  // The call limit needs only the last minutes of the dial log; a day of
  // it stays for whoever looks.
  conn->Exec("DELETE FROM beepline_dial_log WHERE dialled_ms < beepline_now_ms() - 86400000");
  return static_cast<int>(removed.Changed());
}

std::unique_ptr<StoreWaker> PgJobStore::Watch(std::string* /*reason*/) {
  return std::make_unique<PgWaker>(m_conninfo, m_timings.pollMs);
}

}  // namespace beepline::queue
