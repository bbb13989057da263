// A real PostgreSQL server for the tests, in a temporary folder of its own:
// initdb'd fresh, reachable only through a Unix socket in that folder, with
// a role for the tests and a fresh database for each test case. It ends
// only the server it started (pg_ctl stop -m fast), when it goes or when
// its start fails, and shows the server's log on request (a failed test).
//
// initdb and pg_ctl refuse to run as root: as root they run as the
// postgres user (runuser -u postgres --), who is given the folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace beepline::test {

class PostgresServer {
 public:
  // Where the server's programs are (Debian's postgresql-15).
  static constexpr const char* kBinFolder = "/usr/lib/postgresql/15/bin";
  // The role the tests connect as; it owns the databases it is given.
  static constexpr const char* kTestRole = "beepline_test";

  // Makes the cluster and starts the server; Ok() says whether it runs,
  // Problem() why not. A durable server syncs its commits to disk as a
  // real one does (for benchmarks); the tests' does not, to be quick.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Ok() const { return m_running; }
  const std::string& Problem() const { return m_problem; }

  // A new empty database owned by the test role, and the libpq connection
  // string that reaches it as that role ("" with Problem() set on failure).
  std::string NewDatabase();
  // The connection string of a database, as role (the test role unless
  // named).
  std::string ConnInfo(const std::string& database, const std::string& role = kTestRole) const;
  // The same as the superuser, for what the tests do behind a store's back
  // (pg_terminate_backend, say).
  std::string AdminConnInfo(const std::string& database = "postgres") const;

  // Runs sql as the superuser on database; false with Problem() set.
  bool Admin(const std::string& sql, const std::string& database = "postgres");

  // Stops the server (fast: clients are cut off) and starts it again on the
  // same cluster and socket.
  bool Stop();
  bool Start();

  // The process id of the server's postmaster, or 0.
  pid_t ServerPid() const;
  // The server's log, for a failed test to show.
  std::string Log() const;
  const std::filesystem::path& SocketFolder() const { return m_socket; }

 private:
  // Runs one of the server's programs (as the postgres user when root);
  // its exit status, or -1.
  int RunTool(const std::vector<std::string>& args);

  TempFolder m_folder{"pg"};
  std::filesystem::path m_data;
  std::filesystem::path m_socket;
  std::filesystem::path m_log;
  bool m_durable = false;
  bool m_running = false;
  int m_databases = 0;
  std::string m_problem;
};

}  // namespace beepline::test
