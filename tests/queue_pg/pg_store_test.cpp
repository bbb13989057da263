// The database store's own rules: its schema and --init-store, the
// connection strings it refuses, claims that several runners make at once,
// the call limit counted over every runner, leases that lapse and the
// fences that keep a late runner out, and the wake-ups.
#include "queue_pg/pg_store.h"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queue_pg/pg_connection.h"
#include "queue_pg/store_test_support.h"

namespace beepline::queue {
namespace {

using test::FreshStoreDatabase;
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
  EXPECT_FALSE(PgJobStore::Open(conninfo, test::FastTimings(), &reason));
  EXPECT_NE(reason.find("--init-store"), std::string::npos) << reason;

  std::string report;
  ASSERT_TRUE(InitPgStore(conninfo, &report)) << report;
  EXPECT_NE(report.find("created"), std::string::npos) << report;
  ASSERT_TRUE(InitPgStore(conninfo, &report)) << report;
  EXPECT_NE(report.find("up to date"), std::string::npos) << report;
  EXPECT_TRUE(PgJobStore::Open(conninfo, test::FastTimings(), &reason)) << reason;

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
  EXPECT_TRUE(PgJobStore::Open(both, test::FastTimings(), &reason)) << reason;

  // Tables of a later Beepline are refused, by the store and by the init.
  ASSERT_TRUE(RunSql(conninfo, "INSERT INTO beepline_schema_version (version) VALUES (99)"));
  EXPECT_FALSE(PgJobStore::Open(conninfo, test::FastTimings(), &reason));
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
      EXPECT_FALSE(PgJobStore::Open(c.store, test::FastTimings(), &why));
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

// A job to number created now, as the tool queues it.
Job NewJob(const std::string& number, TimeMs created = test::WallNow()) {
  return test::MakePage(created, number);
}

// A runner's identity on the store: registered, with its filter.
struct TestRunner {
  Claimant owner;
  ClaimFilter filter;
  std::unique_ptr<RunnerLock> lock;
};

TestRunner Registered(JobStore& store, const std::string& host, const std::string& port,
                      TimeMs leaseMs = test::FastTimings().leaseMs) {
  TestRunner runner{{host, port, 0}, {host, port}, nullptr};
  std::string reason;
  runner.lock = store.Register(runner.owner, leaseMs, &reason);
  EXPECT_TRUE(runner.lock) << reason;
  return runner;
}

Fence FenceOf(const Job& job) {
  return Fence{job.id, *job.claimant, static_cast<int>(job.attempts.size())};
}

// The dial log's starts for a number key, oldest first.
std::vector<TimeMs> DialStarts(const std::string& conninfo, const std::string& key) {
  PGconn* conn = ::PQconnectdb(conninfo.c_str());
  const char* values[] = {key.c_str()};
  PGresult* rows = ::PQexecParams(conn,
                                  "SELECT dialled_ms FROM beepline_dial_log"
                                  " WHERE number_key = convert_to($1, 'UTF8') ORDER BY dialled_ms",
                                  1, nullptr, values, nullptr, nullptr, 0);
  std::vector<TimeMs> starts;
  for (int row = 0; row < ::PQntuples(rows); ++row) {
    starts.push_back(std::stoll(::PQgetvalue(rows, row, 0)));
  }
  ::PQclear(rows);
  ::PQfinish(conn);
  return starts;
}

TEST(PgStoreClaimTest, FourRunnersTakeEachOfAThousandJobsOnce) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  constexpr int kJobs = 1000;
  constexpr int kRunners = 4;
  std::vector<Job> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(NewJob("03" + std::to_string(10'000'000 + i)));
  std::vector<bool> duplicate;
  ASSERT_EQ(OpenStore(conninfo)->AddAll(jobs, duplicate), StoreResult::kOk);

  // Each runner claims, dials (stages) and ends what it can, at once.
  std::vector<std::vector<Job>> won(kRunners);
  std::vector<std::thread> runners;
  for (int r = 0; r < kRunners; ++r) {
    runners.emplace_back([&, r] {
      const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
      if (!store) return;
      TestRunner me = Registered(*store, "host-" + std::to_string(r), "COM1");
      for (;;) {
        const Claimed claimed = store->ClaimNext(me.owner, me.filter, CallRule{}, 0);
        if (claimed.result != StoreResult::kOk || !claimed.job) break;
        const Fence fence = FenceOf(*claimed.job);
        if (store->JournalStage(fence, AttemptStage::kDialling, 0) != StoreResult::kOk) break;
        if (store->JournalStage(fence, AttemptStage::kCodes, 0) != StoreResult::kOk) break;
        if (store->JournalAttemptEnd(fence, 0, SendOutcome::kSent, {JobState::kSent, {}, 0}) !=
            StoreResult::kOk) {
          break;
        }
        won[r].push_back(*claimed.job);
      }
    });
  }
  for (std::thread& runner : runners) runner.join();

  std::map<std::string, int> claims;
  for (int r = 0; r < kRunners; ++r) {
    EXPECT_FALSE(won[r].empty()) << "runner " << r << " took nothing";
    for (const Job& job : won[r]) {
      ++claims[job.id];
      EXPECT_EQ(job.attempts.size(), 1u);
    }
  }
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(kJobs));
  for (const auto& [id, count] : claims) EXPECT_EQ(count, 1) << id;
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  for (const Job& job : store->List(JobSet::kAll).jobs) {
    EXPECT_EQ(job.state, JobState::kSent) << job.id;
    EXPECT_EQ(job.attempts.size(), 1u) << job.id;
  }
}

TEST(PgStoreClaimTest, TwoRunnersMakeNoMoreThanTwoCallsToOneNumberInTheWindow) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  // Written three ways: one number to dial.
  const char* const spellings[] = {"03-1234-5678", "0312345678", "03 (1234) 5678"};
  std::vector<Job> jobs;
  for (int i = 0; i < 6; ++i) jobs.push_back(NewJob(spellings[i % 3]));
  std::vector<bool> duplicate;
  ASSERT_EQ(OpenStore(conninfo)->AddAll(jobs, duplicate), StoreResult::kOk);
  const CallRule rule{2, 1500};

  std::atomic<int> sent{0};
  std::vector<std::thread> runners;
  for (int r = 0; r < 2; ++r) {
    runners.emplace_back([&, r] {
      const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
      if (!store) return;
      TestRunner me = Registered(*store, "host-" + std::to_string(r), "COM2");
      const TimeMs giveUp = test::WallNow() + 60'000;
      while (sent < 6 && test::WallNow() < giveUp) {
        me.lock->Renew();
        const Claimed claimed = store->ClaimNext(me.owner, me.filter, rule, 0);
        if (!claimed.job) {
          // Nothing now: the next event is never now.
          const std::optional<TimeMs> next = store->NextEventTime(me.filter, rule, 0);
          if (next) {
            EXPECT_GT(*next, test::WallNow() - 50);
          }
          ::usleep(20'000);
          continue;
        }
        const Fence fence = FenceOf(*claimed.job);
        ASSERT_EQ(store->JournalStage(fence, AttemptStage::kDialling, 0), StoreResult::kOk);
        ASSERT_EQ(store->JournalAttemptEnd(fence, 0, SendOutcome::kSent, {JobState::kSent, {}, 0}),
                  StoreResult::kOk);
        ++sent;
      }
    });
  }
  for (std::thread& runner : runners) runner.join();
  EXPECT_EQ(sent, 6);
  const std::vector<TimeMs> starts = DialStarts(conninfo, "0312345678");
  ASSERT_EQ(starts.size(), 6u);
  // Any three calls span more than the window.
  for (std::size_t i = 2; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 2], rule.windowMs) << "calls " << i - 2 << " to " << i;
  }
}

TEST(PgStoreLeaseTest, ALapsedClaimIsTakenOverAndTheLateRunnerChangesNothing) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> late = OpenStore(conninfo);
  const std::unique_ptr<PgJobStore> live = OpenStore(conninfo);
  Job job = NewJob("0311112222");
  ASSERT_EQ(late->Add(job), StoreResult::kOk);
  TestRunner a = Registered(*late, "host-a", "COM1", 300);
  TestRunner b = Registered(*live, "host-b", "COM1");
  const Claimed claimed = late->ClaimNext(a.owner, a.filter, CallRule{}, 0);
  ASSERT_TRUE(claimed.job) << late->LastError();
  const Fence fence = FenceOf(*claimed.job);
  EXPECT_EQ(fence.attempt, 1);
  ASSERT_EQ(late->JournalStage(fence, AttemptStage::kDialling, 0), StoreResult::kOk);

  // The runner stops renewing; once its lease has run out on the
  // database's clock, the other runner takes the job over.
  std::vector<Job> taken;
  const TimeMs giveUp = test::WallNow() + 30'000;
  while (taken.empty() && test::WallNow() < giveUp) {
    b.lock->Renew();
    ASSERT_EQ(live->TakeOverLapsed(b.owner, 0, taken), StoreResult::kOk) << live->LastError();
    if (taken.empty()) ::usleep(50'000);
  }
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].claimant, b.owner);
  EXPECT_EQ(taken[0].attempts.back().stage, AttemptStage::kDialling);
  // No second runner takes it over again.
  std::vector<Job> again;
  ASSERT_EQ(live->TakeOverLapsed(Claimant{"host-c", "COM1", 99}, 0, again), StoreResult::kOk);
  EXPECT_TRUE(again.empty());

  // The late runner wakes: its registration has lapsed, and every change
  // it makes under its old fence is refused.
  EXPECT_EQ(a.lock->Renew(), StoreResult::kLost);
  EXPECT_EQ(late->JournalStage(fence, AttemptStage::kCodes, 0), StoreResult::kLost);
  EXPECT_EQ(late->JournalAttemptEnd(fence, 0, SendOutcome::kSent, {JobState::kSent, {}, 0}),
            StoreResult::kLost);
  const Claimed more = late->ClaimNext(a.owner, a.filter, CallRule{}, 0);
  EXPECT_FALSE(more.job);
  EXPECT_EQ(live->Read(job.id), taken[0]);

  // The new owner ends it as its stage allows: dialled, codes not begun.
  const Fence now = FenceOf(taken[0]);
  ASSERT_EQ(live->JournalAttemptEnd(now, 0, SendOutcome::kStopped,
                                    {JobState::kWaiting, test::WallNow() + 1000}),
            StoreResult::kOk);
  EXPECT_EQ(live->Read(job.id)->state, JobState::kWaiting);
}

TEST(PgStoreLeaseTest, AnOutcomeReplayedAfterATakeOverEndsTheJobOnce) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job job = NewJob("0322223333");
  ASSERT_EQ(store->Add(job), StoreResult::kOk);
  TestRunner a = Registered(*store, "host-a", "COM1", 300);
  const Claimed claimed = store->ClaimNext(a.owner, a.filter, CallRule{}, 0);
  ASSERT_TRUE(claimed.job);
  const Fence fence = FenceOf(*claimed.job);
  ASSERT_EQ(store->JournalStage(fence, AttemptStage::kDialling, 0), StoreResult::kOk);
  ASSERT_EQ(store->JournalStage(fence, AttemptStage::kCodes, 0), StoreResult::kOk);
  // Another runner finds the codes begun: possibly sent, the attempt open.
  TestRunner b = Registered(*store, "host-b", "COM1");
  std::vector<Job> taken;
  const TimeMs giveUp = test::WallNow() + 30'000;
  while (taken.empty() && test::WallNow() < giveUp) {
    ASSERT_EQ(store->TakeOverLapsed(b.owner, 0, taken), StoreResult::kOk);
    if (taken.empty()) ::usleep(50'000);
  }
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_EQ(store->JournalAttemptEnd(FenceOf(taken[0]), 0, std::nullopt, {JobState::kPossiblySent}),
            StoreResult::kOk);
  EXPECT_EQ(store->Read(job.id)->state, JobState::kPossiblySent);
  // The first runner's kept outcome arrives: the job ends sent, once.
  const TimeMs end = test::WallNow();
  ASSERT_EQ(store->ReplayOutcome(fence, end, SendOutcome::kSent, {JobState::kSent, {}, end}),
            StoreResult::kOk);
  const std::optional<Job> sent = store->Read(job.id);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->state, JobState::kSent);
  EXPECT_EQ(sent->attempts.back().outcome, SendOutcome::kSent);
  EXPECT_EQ(sent->attempts.back().end, end);
  EXPECT_EQ(store->ReplayOutcome(fence, end, SendOutcome::kSent, {JobState::kSent, {}, end}),
            StoreResult::kLost);
}

TEST(PgStoreLeaseTest, ASecondRunnerForAPortIsRefusedWhileTheFirstLives) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  TestRunner first = Registered(*store, "host-a", "COM3", 60'000);
  Claimant second{"host-a", "COM3", 0};
  std::string reason;
  EXPECT_FALSE(store->Register(second, 60'000, &reason));
  EXPECT_NE(reason.find("COM3"), std::string::npos) << reason;
  EXPECT_NE(reason.find(std::to_string(::getpid())), std::string::npos) << reason;
  // Another port or host is another runner; each registration is new.
  TestRunner other = Registered(*store, "host-a", "COM4");
  TestRunner elsewhere = Registered(*store, "host-b", "COM3");
  EXPECT_NE(other.owner.incarnation, first.owner.incarnation);
  EXPECT_NE(elsewhere.owner.incarnation, other.owner.incarnation);
  EXPECT_EQ(first.lock->Renew(), StoreResult::kOk);
  first.lock.reset();
  EXPECT_TRUE(store->Register(second, 60'000, &reason)) << reason;
}

TEST(PgStoreScheduleTest, PinsWindowsAndExpiriesAreTheDatabasesToJudge) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  TestRunner com1 = Registered(*store, "host-a", "COM1");
  EXPECT_EQ(store->NextEventTime(com1.filter, CallRule{}, 0), std::nullopt);

  const TimeMs now = test::WallNow();
  Job later = NewJob("0300000001");
  later.notBefore = now + 3'600'000;
  Job pinnedElsewhere = NewJob("0300000002");
  pinnedElsewhere.via = "host-b:COM1";
  Job old = NewJob("0300000003", now - 2 * 3'600'000);
  Job pinnedHere = NewJob("0300000004");
  pinnedHere.via = "COM1";
  for (Job* job : {&later, &pinnedElsewhere, &old, &pinnedHere}) {
    ASSERT_EQ(store->Add(*job), StoreResult::kOk);
  }
  // The old job's window closed an hour ago: it fails, with no dial.
  std::vector<Job> ended;
  ASSERT_EQ(store->ExpireDue(0, ended), StoreResult::kOk);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].id, old.id);
  EXPECT_EQ(ended[0].state, JobState::kFailed);
  EXPECT_TRUE(ended[0].expired);
  ASSERT_TRUE(ended[0].ended);
  EXPECT_GE(*ended[0].ended, now - 1000);

  // Only the job pinned to this port is due for this runner.
  const Claimed first = store->ClaimNext(com1.owner, com1.filter, CallRule{}, 0);
  ASSERT_TRUE(first.job);
  EXPECT_EQ(first.job->id, pinnedHere.id);
  EXPECT_FALSE(store->ClaimNext(com1.owner, com1.filter, CallRule{}, 0).job);
  // Next: the other host's job is not this runner's; the later one is due
  // in an hour, before any window closes.
  const std::optional<TimeMs> next = store->NextEventTime(com1.filter, CallRule{}, 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, now + 3'600'000);
  TestRunner hostB = Registered(*store, "host-b", "COM1");
  const Claimed theirs = store->ClaimNext(hostB.owner, hostB.filter, CallRule{}, 0);
  ASSERT_TRUE(theirs.job);
  EXPECT_EQ(theirs.job->id, pinnedElsewhere.id);
}

TEST(PgStoreIntakeTest, AKeyIsOneJobWithinItsWindowOnly) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job first = NewJob("0312345678", test::WallNow() - 10'000);
  first.intakeKey = "alert-1";
  ASSERT_EQ(store->Add(first), StoreResult::kOk);
  struct Case {
    TimeMs window;
    StoreResult result;
  };
  const Case cases[] = {{kKeyKeptForever, StoreResult::kDuplicate},
                        {60'000, StoreResult::kDuplicate},
                        {1'000, StoreResult::kOk}};
  for (const Case& c : cases) {
    Job again = NewJob("0312345678");
    again.intakeKey = "alert-1";
    const StoreResult result = store->Add(again, c.window);
    EXPECT_EQ(result, c.result) << c.window;
    if (result == StoreResult::kDuplicate) {
      EXPECT_EQ(again.id, first.id);
    } else {
      EXPECT_NE(again.id, first.id);
    }
  }

  // Many senders of one key at once: one job.
  const std::string key = "alert-2";
  std::vector<std::thread> senders;
  std::atomic<int> added{0};
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      const std::unique_ptr<PgJobStore> own = OpenStore(conninfo);
      Job job = NewJob("0312345678");
      job.intakeKey = key;
      if (own && own->Add(job) == StoreResult::kOk) ++added;
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(added, 1);
}

// Whether fd becomes readable within ms.
bool Readable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, ms) == 1;
}

TEST(PgStoreWakeTest, ANewJobWakesAWatcherAndALostListenerIsMadeAgain) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  std::string reason;
  const std::unique_ptr<StoreWaker> waker = store->Watch(&reason);
  ASSERT_TRUE(waker) << reason;
  EXPECT_EQ(waker->PollMs(), test::FastTimings().pollMs);
  // Until it listens, the runner polls.
  const TimeMs giveUp = test::WallNow() + 30'000;
  while (waker->Fd() < 0 && test::WallNow() < giveUp) {
    waker->Drain();
    ::usleep(10'000);
  }
  ASSERT_GE(waker->Fd(), 0);
  // Wait until LISTEN has been answered, then nothing is pending.
  while (Readable(waker->Fd(), 200)) waker->Drain();
  EXPECT_FALSE(waker->Drain());

  Job job = NewJob("0312345678");
  ASSERT_EQ(OpenStore(conninfo)->Add(job), StoreResult::kOk);
  ASSERT_TRUE(Readable(waker->Fd(), 30'000));
  EXPECT_TRUE(waker->Drain());

  // The listening connection is cut: the waker says so (jobs may have
  // changed meanwhile), polls while it reconnects, and listens again.
  ASSERT_TRUE(PostgresEnvironment::Server().Admin(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN%'"));
  bool told = false;
  int drains = 0;
  while (!told && test::WallNow() < giveUp) {
    if (waker->Fd() >= 0) Readable(waker->Fd(), 200);
    told = waker->Drain();
    ++drains;
  }
  EXPECT_TRUE(told);
  while (waker->Fd() < 0 && test::WallNow() < giveUp) {
    waker->Drain();
    ::usleep(20'000);
    ++drains;
  }
  ASSERT_GE(waker->Fd(), 0);
  while (Readable(waker->Fd(), 200)) waker->Drain();
  Job next = NewJob("0312345679");
  ASSERT_EQ(OpenStore(conninfo)->Add(next), StoreResult::kOk);
  ASSERT_TRUE(Readable(waker->Fd(), 30'000));
  EXPECT_TRUE(waker->Drain());
  // Reconnecting backs off: a few hundred drains at most, not a spin.
  EXPECT_LT(drains, 2000);
}

// The roles the README creates: an owner that makes the tables, and a login
// role per host in a group that may use them. The host's role runs a
// runner's whole round.
TEST(PgStoreRoleTest, AHostsRoleAsTheReadmeMakesItRunsTheQueue) {
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  ASSERT_TRUE(server.Ok()) << server.Problem();
  for (const char* sql : {"CREATE ROLE beepline_owner LOGIN", "CREATE ROLE beepline_pagers NOLOGIN",
                          "CREATE DATABASE beepline OWNER beepline_owner"}) {
    ASSERT_TRUE(server.Admin(sql)) << server.Problem();
  }
  for (const char* sql : {"ALTER DEFAULT PRIVILEGES FOR ROLE beepline_owner IN SCHEMA public"
                          " GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO beepline_pagers",
                          "ALTER DEFAULT PRIVILEGES FOR ROLE beepline_owner IN SCHEMA public"
                          " GRANT USAGE ON SEQUENCES TO beepline_pagers",
                          "CREATE ROLE pager_a LOGIN IN ROLE beepline_pagers"}) {
    ASSERT_TRUE(server.Admin(sql, "beepline")) << server.Problem();
  }
  std::string report;
  ASSERT_TRUE(InitPgStore(server.ConnInfo("beepline", "beepline_owner"), &report)) << report;

  const std::string host = server.ConnInfo("beepline", "pager_a");
  const std::unique_ptr<PgJobStore> store = OpenStore(host);
  ASSERT_TRUE(store);
  Job job = NewJob("0312345678");
  ASSERT_EQ(store->Add(job), StoreResult::kOk) << store->LastError();
  TestRunner runner = Registered(*store, "host-a", "COM1");
  ASSERT_TRUE(runner.lock);
  EXPECT_EQ(runner.lock->Renew(), StoreResult::kOk);
  const Claimed claimed = store->ClaimNext(runner.owner, runner.filter, CallRule{}, 0);
  ASSERT_TRUE(claimed.job) << store->LastError();
  const Fence fence = FenceOf(*claimed.job);
  ASSERT_EQ(store->JournalStage(fence, AttemptStage::kDialling, 0), StoreResult::kOk)
      << store->LastError();
  const TimeMs end = test::WallNow();
  ASSERT_EQ(store->JournalAttemptEnd(fence, end, SendOutcome::kSent, {JobState::kSent, {}, end}),
            StoreResult::kOk)
      << store->LastError();
  std::vector<Job> taken;
  EXPECT_EQ(store->TakeOverLapsed(runner.owner, 0, taken), StoreResult::kOk) << store->LastError();
  std::vector<Job> ended;
  EXPECT_EQ(store->ExpireDue(0, ended), StoreResult::kOk) << store->LastError();
  EXPECT_TRUE(store->NextEventTime(runner.filter, CallRule{}, 0) || store->LastError().empty())
      << store->LastError();
  ASSERT_EQ(store->MoveToDone(job.id), StoreResult::kOk) << store->LastError();
  EXPECT_EQ(store->RemoveOldDone(test::WallNow() + 1000), 1) << store->LastError();
  EXPECT_TRUE(store->List(JobSet::kAll).jobs.empty());
}

TEST(PgStoreConnectionTest, ALostConnectionFailsOneCallAndTheNextOneReconnects) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  const std::unique_ptr<PgJobStore> store = OpenStore(conninfo);
  Job job = NewJob("0312345678");
  ASSERT_EQ(store->Add(job), StoreResult::kOk);
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  ASSERT_TRUE(
      server.Admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                   " WHERE usename = 'beepline_test' AND pid <> pg_backend_pid()"));
  // The first call may find the connection gone; none after it does.
  store->Read(job.id);
  EXPECT_TRUE(store->Read(job.id)) << store->LastError();
  EXPECT_EQ(store->SetState(job.id, {JobState::kQueued}, {JobState::kCancelled, {}, 0}),
            StoreResult::kOk)
      << store->LastError();
}

// The store's frequent statements are prepared once a connection: one the
// session dropped is prepared again, and one that could not be prepared in
// a failed transaction is prepared once the transaction has ended.
TEST(PgStoreConnectionTest, APreparedStatementOutlivesADroppedSessionAndAFailedTransaction) {
  const std::string conninfo = FreshStoreDatabase();
  ASSERT_FALSE(conninfo.empty());
  pg::Connection conn(conninfo);
  ASSERT_TRUE(conn.Ok()) << conn.Error();
  const std::string plus = "SELECT $1::integer + 1";
  EXPECT_EQ(conn.ExecSaved(plus, {pg::Int(1)}).Get(0, 0), "2");
  ASSERT_TRUE(conn.Exec("DISCARD ALL").Ok());
  const pg::Result again = conn.ExecSaved(plus, {pg::Int(5)});
  ASSERT_TRUE(again.Ok()) << again.Error();
  EXPECT_EQ(again.Get(0, 0), "6");

  const std::string times = "SELECT $1::integer * 3";
  ASSERT_TRUE(conn.Exec("BEGIN").Ok());
  EXPECT_FALSE(conn.Exec("SELECT 1 / 0").Ok());
  EXPECT_FALSE(conn.ExecSaved(times, {pg::Int(2)}).Ok());
  ASSERT_TRUE(conn.Exec("ROLLBACK").Ok());
  const pg::Result later = conn.ExecSaved(times, {pg::Int(2)});
  ASSERT_TRUE(later.Ok()) << later.Error();
  EXPECT_EQ(later.Get(0, 0), "6");
}

}  // namespace
}  // namespace beepline::queue
