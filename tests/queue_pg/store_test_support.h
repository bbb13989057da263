// What the database store's tests share: one PostgreSQL server for the
// whole test program and a fresh database for each test case.
#pragma once

#include <time.h>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "queue_pg/pg_store.h"
#include "support/postgres_server.h"
#include "support/temp_folder.h"

namespace beepline::queue::test {

// The server of this test program, started by the first case that needs
// it and stopped when the program ends; its log is shown when a case
// failed.
class PostgresEnvironment final : public ::testing::Environment {
 public:
  static beepline::test::PostgresServer& Server() {
    static beepline::test::PostgresServer* server = nullptr;
    if (server == nullptr) {
      server = new beepline::test::PostgresServer();
      ::testing::AddGlobalTestEnvironment(new PostgresEnvironment(server));
    }
    return *server;
  }

  explicit PostgresEnvironment(beepline::test::PostgresServer* server) : m_server(server) {}
  void TearDown() override {
    if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
      std::cerr << "---- the PostgreSQL server's log ----\n" << m_server->Log() << "----\n";
    }
    // Ends the server (only the one it started).
    delete m_server;
  }

 private:
  beepline::test::PostgresServer* m_server;
};

// Fast timings for the tests: short leases and polls.
inline QueueTimings FastTimings() {
  QueueTimings timings;
  timings.leaseMs = 2 * kMsPerSecond;
  timings.heartbeatMs = 500;
  timings.pollMs = 200;
  timings.callWindowMs = 3 * kMsPerSecond;
  return timings;
}

// A page to number with a short message, created at created.
inline Job MakePage(TimeMs created, std::string number) {
  Job job;
  job.created = created;
  job.number = std::move(number);
  job.message = "\xb5\xc2\xb6\xda\xbb\xcf";  // "ｵﾂｶﾚｻﾏ" in CP932
  job.codeString = "*2*2931451132#";
  return job;
}

// This machine's wall clock, which the database's shares in the tests.
inline TimeMs WallNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<TimeMs>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

// A fresh database with the store's tables; its connection string, or ""
// after a failed assertion.
inline std::string FreshStoreDatabase() {
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  if (!server.Ok()) {
    ADD_FAILURE() << "no PostgreSQL server: " << server.Problem();
    return {};
  }
  const std::string conninfo = server.NewDatabase();
  if (conninfo.empty()) {
    ADD_FAILURE() << server.Problem();
    return {};
  }
  std::string report;
  if (!InitPgStore(conninfo, &report)) {
    ADD_FAILURE() << report;
    return {};
  }
  return conninfo;
}

inline std::unique_ptr<PgJobStore> OpenStore(const std::string& conninfo,
                                             const QueueTimings& timings = FastTimings()) {
  std::string reason;
  std::unique_ptr<PgJobStore> store = PgJobStore::Open(conninfo, timings, &reason);
  if (!store) ADD_FAILURE() << "cannot open the store: " << reason;
  return store;
}

}  // namespace beepline::queue::test
