/*
 * Creates and upgrades the store's tables, and tells whether a database's tables fit this program.
 * Migrate applies the steps between the version found and kSchemaVersion, noting each one, all in
 * a single transaction under an advisory lock. SchemaProblem changes nothing and turns the version
 * into a message for the user. Both learn the version from VersionOf, so they agree on what counts
 * as no tables, old tables and newer ones.
 */
#include "queue_pg/pg_schema.h"

#include <vector>

namespace beepline::queue::pg {
namespace {

// The steps from each version to the next: kSteps[0] makes version 1.
const std::vector<const char*>& Steps() {
  // Entry i brings the tables to version i + 1. A database already at a version never runs that
  // step again, so a change to the tables needs a new entry at the end and a higher
  // kSchemaVersion. In step 1, due_at is the lowest bound for a queued job without a not-before
  // time, so it counts as due at once; outside queued and waiting it is NULL and matches no
  // comparison. Attempts are deleted with their job, but the dial log has no foreign key, so its
  // calls still count after the job is gone.
  static const std::vector<const char*> steps{
      // 1: jobs, attempts, dial log, runners. The texts of a page are CP932
      // bytes, so they are bytea (the number also as its key, without the
      // blanks, dashes and brackets that make no difference to a dial). Times
      // are milliseconds since 1970 UTC, as in a job file; the ones the
      // store stamps come from beepline_now_ms(), the database's clock. A
      // queued or waiting job's own due time is kept beside its fields, so
      // that jobs due only later cost a claim nothing.
      R"sql(
CREATE FUNCTION beepline_now_ms() RETURNS bigint LANGUAGE sql VOLATILE
  AS $$ SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint $$;
CREATE TABLE beepline_jobs (
  id text PRIMARY KEY,
  created bigint NOT NULL,
  origin bytea NOT NULL,
  intake_key bytea,
  number bytea NOT NULL,
  number_key bytea NOT NULL,
  carrier smallint NOT NULL,
  is_numeric smallint NOT NULL,
  ntt_group smallint NOT NULL,
  tele_mode smallint NOT NULL,
  log_name bytea NOT NULL,
  message bytea NOT NULL,
  code_string bytea NOT NULL,
  not_before bigint,
  expire_minutes integer NOT NULL,
  max_attempts integer NOT NULL,
  retry_delay_seconds integer NOT NULL,
  on_done bytea NOT NULL,
  via text NOT NULL DEFAULT '',
  state text NOT NULL CHECK (state IN ('queued', 'waiting', 'dialling', 'sent', 'failed',
                                       'possibly-sent', 'cancelled')),
  next_try bigint,
  ended bigint,
  expired boolean NOT NULL DEFAULT false,
  count_from integer NOT NULL DEFAULT 0,
  done boolean NOT NULL DEFAULT false,
  attempt_count integer NOT NULL DEFAULT 0,
  open_stage text,
  claimant_host text,
  claimant_port text,
  claimant_incarnation bigint,
  lease_until_ms bigint,
  due_at bigint GENERATED ALWAYS AS (CASE
    WHEN state = 'queued' THEN coalesce(not_before, -9223372036854775807)
    WHEN state = 'waiting' THEN coalesce(greatest(next_try, not_before), -9223372036854775807)
    END) STORED
);
CREATE INDEX beepline_jobs_intake_key ON beepline_jobs (intake_key, created)
  WHERE intake_key IS NOT NULL;
CREATE INDEX beepline_jobs_order ON beepline_jobs (created, id);
CREATE INDEX beepline_jobs_active ON beepline_jobs (created, id) WHERE NOT done;
CREATE INDEX beepline_jobs_claimable ON beepline_jobs (created, id)
  WHERE NOT done AND state IN ('queued', 'waiting');
CREATE INDEX beepline_jobs_due ON beepline_jobs (due_at)
  WHERE NOT done AND state IN ('queued', 'waiting');
CREATE INDEX beepline_jobs_dialling ON beepline_jobs (number_key)
  WHERE NOT done AND state = 'dialling';
CREATE INDEX beepline_jobs_done ON beepline_jobs (ended) WHERE done;
CREATE TABLE beepline_attempts (
  job_id text NOT NULL REFERENCES beepline_jobs (id) ON DELETE CASCADE,
  n integer NOT NULL,
  start_ms bigint NOT NULL,
  end_ms bigint,
  outcome text,
  stage text NOT NULL CHECK (stage IN ('claimed', 'dialling', 'codes')),
  claimant_host text NOT NULL,
  claimant_port text NOT NULL,
  claimant_incarnation bigint NOT NULL,
  PRIMARY KEY (job_id, n)
);
CREATE TABLE beepline_dial_log (
  id bigserial PRIMARY KEY,
  number_key bytea NOT NULL,
  job_id text NOT NULL,
  attempt integer NOT NULL,
  host text NOT NULL,
  port text NOT NULL,
  incarnation bigint NOT NULL,
  dialled_ms bigint NOT NULL DEFAULT beepline_now_ms(),
  outcome text
);
CREATE INDEX beepline_dial_log_number ON beepline_dial_log (number_key, dialled_ms);
CREATE INDEX beepline_dial_log_job ON beepline_dial_log (job_id, attempt);
CREATE SEQUENCE beepline_incarnation;
CREATE TABLE beepline_runners (
  host text NOT NULL,
  port text NOT NULL,
  incarnation bigint NOT NULL,
  pid integer NOT NULL,
  lease_ms bigint NOT NULL,
  started_ms bigint NOT NULL DEFAULT beepline_now_ms(),
  heartbeat_ms bigint NOT NULL DEFAULT beepline_now_ms(),
  lease_until_ms bigint NOT NULL,
  PRIMARY KEY (host, port, incarnation)
);
)sql",
  };
  return steps;
}

// The version the tables are at: 0 for none, -1 when it cannot be read
// (error set).
int VersionOf(Connection& conn, std::string& error) {
  // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failure
  // inside Migrate's transaction would abort it.
  const Result table = conn.Exec("SELECT to_regclass('beepline_schema_version') IS NOT NULL");
  if (!table.Ok() || table.Rows() != 1) {
    // A statement that ran but returned no single row has no error text of its own, so one is
    // supplied.
    error = table.Ok() ? "no answer" : table.Error();
    return -1;
  }
  if (!table.GetBool(0, 0)) return 0;
  // Each applied step adds a row, so the highest is the current version. An empty table gives 0
  // through coalesce, which is what Migrate finds just after creating it in a new database.
  const Result version = conn.Exec("SELECT coalesce(max(version), 0) FROM beepline_schema_version");
  if (!version.Ok() || version.Rows() != 1) {
    error = version.Ok() ? "no answer" : version.Error();
    return -1;
  }
  return static_cast<int>(version.GetInt(0, 0));
}

}  // namespace

// The steps, their version rows and the version table are committed together, since PostgreSQL's
// table changes are transactional. A failure at any point goes through fail and leaves the
// database as it was. The caller may pass a null report.
bool Migrate(Connection& conn, std::string* report) {
  const auto fail = [&](const std::string& text) {
    // The caller has built text before this runs, so the message still describes the failure and
    // not the rollback. Ending the transaction also releases the advisory lock.
    conn.Exec("ROLLBACK");
    if (report) *report = text;
    return false;
  };
  if (!conn.Exec("BEGIN").Ok()) return fail("cannot begin a transaction: " + conn.Error());
  // Two hosts that init the store at once take turns; the second finds the
  // tables made.
  if (const Result lock =
          conn.Exec("SELECT pg_advisory_xact_lock($1::integer, 0)", {Int(kLockSchema)});
      !lock.Ok()) {
    return fail("cannot lock the queue's schema: " + lock.Error());
  }
  // The steps do not create this table, and both VersionOf and the INSERT below rely on it.
  if (const Result made = conn.Exec("CREATE TABLE IF NOT EXISTS beepline_schema_version ("
                                    " version integer NOT NULL,"
                                    " installed timestamptz NOT NULL DEFAULT clock_timestamp())");
      !made.Ok()) {
    return fail("cannot create the queue's tables: " + made.Error());
  }
  std::string error;
  // Must come after the lock. Read earlier, it could still say 0 when another host has just
  // finished, and step 1 would then fail on tables that exist.
  const int from = VersionOf(conn, error);
  if (from < 0) return fail("cannot read the queue's schema version: " + error);
  // Tables of a newer version are left alone: there are no steps backwards.
  if (from > kSchemaVersion) {
    return fail("the queue's tables are at schema version " + std::to_string(from) +
                ", newer than this Beepline knows (" + std::to_string(kSchemaVersion) +
                "): use a Beepline of that version");
  }
  // From 0 with kSchemaVersion at 1, this runs once, with version 1 and Steps()[0]; from 1 it does
  // not run. The index is not checked, so Steps() needs at least kSchemaVersion entries.
  for (int version = from + 1; version <= kSchemaVersion; ++version) {
    // A step holds many statements, which Exec cannot send in one call. They join the open
    // transaction, so nothing is committed between steps.
    if (const Result step = conn.ExecScript(Steps()[static_cast<std::size_t>(version - 1)]);
        !step.Ok()) {
      return fail("cannot bring the queue's tables to schema version " + std::to_string(version) +
                  ": " + step.Error());
    }
    if (const Result noted = conn.Exec(
            "INSERT INTO beepline_schema_version (version) VALUES ($1::integer)", {Int(version)});
        !noted.Ok()) {
      return fail("cannot note the schema version: " + noted.Error());
    }
  }
  // The tables become visible to other connections only here, and the lock passes to a waiting
  // host at the same moment.
  if (const Result commit = conn.Exec("COMMIT"); !commit.Ok()) {
    return fail("cannot commit the queue's tables: " + commit.Error());
  }
  const std::string version = "(schema version " + std::to_string(kSchemaVersion) + ")";
  // from still holds the version found at the start, which tells the three cases apart: equal
  // means no step ran, 0 means new tables, and anything else is an upgrade.
  if (report) {
    *report = from == kSchemaVersion ? "the queue's tables are up to date " + version
              : from == 0            ? "created the queue's tables " + version
                                     : "upgraded the queue's tables from schema version " +
                                std::to_string(from) + " " + version;
  }
  return true;
}

// PgJobStore::Open calls this before it hands out a store and refuses with the text returned. It
// takes no lock and opens no transaction.
std::string SchemaProblem(Connection& conn) {
  std::string error;
  const int version = VersionOf(conn, error);
  if (version < 0) return "cannot read the queue's schema version: " + error;
  // Covers both a database without the version table and one where that table is empty. It comes
  // before the test for older versions, which would otherwise report version 0 as an upgrade.
  if (version == 0) {
    return "the database holds no queue yet: create its tables with "
           "beepline-send --store URI --init-store";
  }
  // While kSchemaVersion is 1 no version gets here, as 0 and below have already returned.
  if (version < kSchemaVersion) {
    return "the queue's tables are at schema version " + std::to_string(version) +
           ", older than this Beepline's (" + std::to_string(kSchemaVersion) +
           "): upgrade them with beepline-send --store URI --init-store";
  }
  if (version > kSchemaVersion) {
    return "the queue's tables are at schema version " + std::to_string(version) +
           ", which this Beepline does not know (it knows " + std::to_string(kSchemaVersion) +
           "): use a Beepline of that version";
  }
  return {};
}

}  // namespace beepline::queue::pg
