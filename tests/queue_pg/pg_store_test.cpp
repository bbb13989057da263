// The database store's own rules: its schema and --init-store, the
// connection strings it refuses, and claims that several runners make at
// once on one table.
#include "queue_pg/pg_store.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_test_support.h"
#include "queue_pg/store_test_support.h"

namespace beepline::queue {
namespace {

using test::FreshStoreDatabase;
using test::kOwner;
using test::kT0;
using test::MakeJob;
using test::OpenStore;
using test::PostgresEnvironment;

// Runs sql on the database as the test role; false on failure.
bool RunSql(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = ::PQconnectdb(conninfo.c_str());
  PGresult* result = ::PQexec(conn, sql.c_str());
  const bool ok =
      ::PQresultStatus(result) == PGRES_COMMAND_OK || ::PQresultStatus(result) == PGRES_TUPLES_OK;
  ::PQclear(result);
  ::PQfinish(conn);
  return ok;
}

TEST(PgStoreSchemaTest, InitStoreCreatesOnceAndAStoreRefusesTablesItDoesNotKnow) {
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  ASSERT_TRUE(server.Ok()) << server.Problem();
  const std::string conninfo = server.NewDatabase();
  ASSERT_FALSE(conninfo.empty()) << server.Problem();

  std::string reason;
  EXPECT_FALSE(PgJobStore::Open(conninfo, {}, &reason));
  EXPECT_NE(reason.find("--init-store"), std::string::npos) << reason;

  std::string report;
  ASSERT_TRUE(InitPgStore(conninfo, &report)) << report;
  EXPECT_NE(report.find("created"), std::string::npos) << report;
  ASSERT_TRUE(InitPgStore(conninfo, &report)) << report;
  EXPECT_NE(report.find("up to date"), std::string::npos) << report;
  EXPECT_TRUE(PgJobStore::Open(conninfo, {}, &reason)) << reason;

  // Two hosts that init at once: both succeed, one schema.
  const std::string both = server.NewDatabase();
  std::atomic<int> ok{0};
  std::vector<std::thread> hosts;
  for (int i = 0; i < 2; ++i) {
    hosts.emplace_back([&] {
      std::string text;
      if (InitPgStore(both, &text)) ++ok;
    });
  }
  for (std::thread& host : hosts) host.join();
  EXPECT_EQ(ok, 2);
  EXPECT_TRUE(PgJobStore::Open(both, {}, &reason)) << reason;

  // Tables of a later Beepline are refused, by the store and by the init.
  ASSERT_TRUE(RunSql(conninfo, "INSERT INTO beepline_schema_version (version) VALUES (99)"));
  EXPECT_FALSE(PgJobStore::Open(conninfo, {}, &reason));
  EXPECT_NE(reason.find("99"), std::string::npos) << reason;
  EXPECT_FALSE(InitPgStore(conninfo, &report));
  EXPECT_NE(report.find("99"), std::string::npos) << report;
}

TEST(PgStoreConnInfoTest, APasswordInTheConnectionStringIsRefusedWithoutShowingIt) {
  struct Case {
    std::string store;
    bool refused;
  };
  const Case cases[] = {
      {"postgresql:///beepline?host=/run/postgresql", false},
      {"host=/run/postgresql dbname=beepline", false},
      {"postgresql://pager:Secret-1@db.example/beepline", true},
      {"postgresql:///beepline?password=Secret-1", true},
      {"host=/run/postgresql password=Secret-1 dbname=beepline", true},
      {"host=/run/postgresql passfile=/etc/beepline/pgpass", false},
      {"host='unclosed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const std::optional<std::string> reason = CheckConnInfo(c.store);
    EXPECT_EQ(reason.has_value(), c.refused);
    if (reason) {
      EXPECT_EQ(reason->find("Secret-1"), std::string::npos) << *reason;
    }
    std::string why;
    if (c.refused) {
      EXPECT_FALSE(PgJobStore::Open(c.store, {}, &why));
      EXPECT_FALSE(InitPgStore(c.store, &why));
      EXPECT_EQ(why.find("Secret-1"), std::string::npos) << why;
    }
  }
}

TEST(PgStoreConnInfoTest, StoreNamesTellADatabaseFromAFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"postgresql:///beepline", true},
      {"postgres://host/db", true},
      {"dbname=beepline host=/tmp", true},
      {"/home/u/.local/state/beepline/queue", false},
      {"queue", false},
      {"/srv/a=b", false},
  };
  for (const auto& [store, database] : cases) EXPECT_EQ(IsDatabaseStore(store), database) << store;
}

TEST(PgStoreClaimTest, RunnersClaimingAtOnceTakeEachJobOnce) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  constexpr int kJobs = 200;
  constexpr int kRunners = 4;
  std::vector<Job> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(MakeJob(kT0 + i, "03" + std::to_string(1000 + i)));
  std::vector<bool> duplicate;
  ASSERT_EQ(OpenStore(conninfo)->AddAll(jobs, duplicate), StoreResult::kOk);

  // Every runner tries every job, each in its own order.
  std::vector<std::vector<std::string>> won(kRunners);
  std::vector<std::thread> runners;
  for (int r = 0; r < kRunners; ++r) {
    runners.emplace_back([&, r] {
      const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
      if (!store) return;
      const Claimant me{"host-" + std::to_string(r), "COM1", r + 1};
      for (int i = 0; i < kJobs; ++i) {
        const Job& job = jobs[static_cast<std::size_t>((i * (r + 1) * 37) % kJobs)];
        if (store->Claim(job.id, me, kT0) == StoreResult::kOk) won[r].push_back(job.id);
      }
    });
  }
  for (std::thread& runner : runners) runner.join();

  std::map<std::string, int> claims;
  for (int r = 0; r < kRunners; ++r) {
    for (const std::string& id : won[r]) ++claims[id];
  }
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(kJobs));
  for (const auto& [id, count] : claims) EXPECT_EQ(count, 1) << id;
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  for (const Job& job : store->List(JobSet::kAll).jobs) {
    EXPECT_EQ(job.state, JobState::kDialling);
    EXPECT_EQ(job.attempts.size(), 1u);
  }
}

TEST(PgStoreClaimTest, ADialIsOnTheDialLogWithItsOutcome) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job job = MakeJob(kT0);
  ASSERT_EQ(store->Add(job), StoreResult::kOk);
  ASSERT_EQ(store->Claim(job.id, kOwner, kT0), StoreResult::kOk);
  ASSERT_EQ(store->JournalStage(job.id, kOwner, AttemptStage::kDialling), StoreResult::kOk);
  ASSERT_EQ(store->JournalAttemptEnd(job.id, kT0 + 1, SendOutcome::kNoAnswer,
                                     {JobState::kWaiting, kT0 + 2}),
            StoreResult::kOk);
  PGconn* conn = ::PQconnectdb(conninfo.c_str());
  PGresult* rows = ::PQexec(conn,
                            "SELECT job_id, attempt, host, port, incarnation, outcome,"
                            " encode(number, 'escape') FROM beepline_dial_log");
  ASSERT_EQ(::PQresultStatus(rows), PGRES_TUPLES_OK) << ::PQerrorMessage(conn);
  ASSERT_EQ(::PQntuples(rows), 1);
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 0)), job.id);
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 1)), "1");
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 2)), kOwner.host);
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 3)), kOwner.port);
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 4)), std::to_string(kOwner.incarnation));
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 5)), "no-answer");
  EXPECT_EQ(std::string(::PQgetvalue(rows, 0, 6)), job.number);
  ::PQclear(rows);
  ::PQfinish(conn);
}

TEST(PgStoreConnectionTest, ALostConnectionFailsOneCallAndTheNextOneReconnects) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job job = MakeJob(kT0);
  ASSERT_EQ(store->Add(job), StoreResult::kOk);
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  ASSERT_TRUE(
      server.Admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                   " WHERE usename = 'beepline_test' AND pid <> pg_backend_pid()"));
  // The first call may find the connection gone; none after it does.
  store->Read(job.id);
  EXPECT_TRUE(store->Read(job.id)) << store->LastError();
  EXPECT_EQ(store->SetState(job.id, {JobState::kQueued}, {JobState::kCancelled, {}, kT0}),
            StoreResult::kOk)
      << store->LastError();
}

}  // namespace
}  // namespace beepline::queue
