// The store's tables and their versions. The schema is versioned: a table
// beepline_schema_version holds the version the tables are at, --init-store
// brings them from any earlier version to this program's in one
// transaction, and a store refuses tables of a version it does not know.
//
//   beepline_jobs          one row per job, active or done, its page and state
//   beepline_attempts      one row per attempt: times, outcome, stage, claimant
//   beepline_dial_log      one row per dial, on the database's clock: the calls
//                          to each number that every runner counts
//   beepline_runners       one row per runner process: its identity and heartbeat
#pragma once

#include <string>

#include "queue_pg/pg_connection.h"

namespace beepline::queue::pg {

// The version of the tables this program reads and writes.
inline constexpr int kSchemaVersion = 1;

// The advisory locks of the store: the first key says which, the second
// (a number's hash, say) whose.
inline constexpr int kLockSchema = 1651863001;
inline constexpr int kLockRunner = 1651863002;
inline constexpr int kLockNumber = 1651863003;
inline constexpr int kLockIntakeKey = 1651863004;

// Creates or upgrades the tables; see InitPgStore.
bool Migrate(Connection& conn, std::string* report);

// Why the store cannot use the database's tables (missing, or of another
// version), or "" when it can.
std::string SchemaProblem(Connection& conn);

}  // namespace beepline::queue::pg
