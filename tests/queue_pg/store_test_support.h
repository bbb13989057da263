// What the database store's tests share: one PostgreSQL server for the
// whole test program, a fresh database for each test case, and the two
// stores side by side for the cases that must hold on both.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "queue/folder_store.h"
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

// Fast rules for the tests: short leases and polls.
inline PgSettings FastSettings() {
  PgSettings settings;
  settings.leaseSeconds = 2;
  settings.heartbeatSeconds = 1;
  settings.pollMilliseconds = 200;
  return settings;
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
                                             const PgSettings& settings = FastSettings()) {
  std::string reason;
  std::unique_ptr<PgJobStore> store = PgJobStore::Open(conninfo, settings, &reason);
  if (!store) ADD_FAILURE() << "cannot open the store: " << reason;
  return store;
}

enum class StoreKind { kFolder, kDatabase };

inline std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kFolder ? "Folder" : "Database";
}

// One place of jobs of either kind, and as many stores on it as a case
// wants (several runners, a command beside a runner).
class StorePlace {
 public:
  explicit StorePlace(StoreKind kind) : m_kind(kind) {
    if (kind == StoreKind::kDatabase) m_conninfo = FreshStoreDatabase();
  }
  std::unique_ptr<JobStore> NewStore() const {
    if (m_kind == StoreKind::kFolder) return std::make_unique<FolderJobStore>(m_folder / "queue");
    return OpenStore(m_conninfo);
  }
  const std::string& ConnInfo() const { return m_conninfo; }

 private:
  StoreKind m_kind;
  beepline::test::TempFolder m_folder{"contract"};
  std::string m_conninfo;
};

}  // namespace beepline::queue::test
