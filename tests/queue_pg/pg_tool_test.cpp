// beepline-send on a database store, through its real binary and against
// beepline-pager: --init-store, the commands of the queue with --store,
// and the status that has the same fields on both stores. Every run reads
// an INI whose [Ports] lead to the pager's line or nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "queue_pg/store_test_support.h"
#include "shared/sjis.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "tools/pager_process.h"
#include "tools/sender_process.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;
using queue::test::PostgresEnvironment;
using test::Contains;
using test::Tool;

constexpr const char* kGood = "0312345678";
constexpr const char* kBusy = "0399999999";
constexpr int kDeadlineMs = 60000;

// The test's own folder: the INI, the log, the pager's line and, for the
// folder store, the queue (XDG_STATE_HOME).
class Folder {
 public:
  Folder() {
    ::setenv("XDG_STATE_HOME", (m_folder / "state").c_str(), 1);
    test::WriteFile(Ini(), sjis::FromUtf8(test::SenderIni(Link().string(), test::kShortWaits, "")));
  }
  fs::path Ini() const { return m_folder / "BEEPLINE.INI"; }
  fs::path Log() const { return m_folder / "bell.log"; }
  fs::path Link() const { return m_folder / "modem"; }
  fs::path Pagers() const { return m_folder / "pagers.tsv"; }

 private:
  test::TempFolder m_folder{"pg-tool"};
};

class Pager {
 public:
  explicit Pager(const Folder& folder) : m_process(Args(folder)) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!fs::is_symlink(folder.Link()) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<std::string> Calls(std::size_t count) { return m_process.Calls(count, kDeadlineMs); }

 private:
  static std::vector<std::string> Args(const Folder& folder) {
    test::WriteFile(folder.Pagers(), std::string(kGood) + "\tntt\t1\tgood\tanswer\n" + kBusy +
                                         "\tntt\t1\tbusy\tbusy\n");
    return {BEEPLINE_PAGER_EXE, "--no-window",   "--link",      folder.Link().string(),
            "--pagers",         folder.Pagers(), "--ring-time", "0.2",
            "--prompt-time",    "0.3",           "--busy-time", "0.2"};
  }
  test::PagerProcess m_process;
};

// beepline-send with the folder's INI (and its log for a command that
// sends), on store (empty: the folder store), and more.
std::vector<std::string> Args(const Folder& folder, const std::string& store,
                              std::vector<std::string> more, bool sends = false) {
  std::vector<std::string> args = {"--ini", folder.Ini().string()};
  if (sends) {
    args.push_back("--log");
    args.push_back(folder.Log().string());
  }
  if (!store.empty()) {
    args.push_back("--store");
    args.push_back(store);
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string Queued(const Folder& folder, const std::string& store, const std::string& number) {
  Tool tool(Args(folder, store, {"--queue", number, "ｱｲｳ"}, true));
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  std::string id = tool.Out();
  if (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

nlohmann::json Status(const Folder& folder, const std::string& store) {
  Tool tool(Args(folder, store, {"--status", "--json"}));
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  return nlohmann::json::parse(tool.Out(), nullptr, false);
}

const nlohmann::json* JobIn(const nlohmann::json& status, const std::string& id) {
  if (!status.is_object() || !status.contains("jobs")) return nullptr;
  for (const nlohmann::json& job : status["jobs"]) {
    if (job.value("id", "") == id) return &job;
  }
  return nullptr;
}

std::set<std::string> Keys(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST(PgToolTest, InitStoreMakesTheTablesOnceAndARefusedStoreSaysWhy) {
  Folder folder;
  beepline::test::PostgresServer& server = PostgresEnvironment::Server();
  ASSERT_TRUE(server.Ok()) << server.Problem();
  const std::string store = server.NewDatabase();
  ASSERT_FALSE(store.empty()) << server.Problem();

  Tool before(Args(folder, store, {"--status"}));
  EXPECT_EQ(before.Wait(), 7) << before.Err();
  EXPECT_TRUE(Contains(before.Err(), "--init-store")) << before.Err();

  Tool init(Args(folder, store, {"--init-store"}));
  EXPECT_EQ(init.Wait(), 0) << init.Err();
  EXPECT_TRUE(Contains(init.Err(), "created")) << init.Err();
  Tool again(Args(folder, store, {"--init-store"}));
  EXPECT_EQ(again.Wait(), 0) << again.Err();
  EXPECT_TRUE(Contains(again.Err(), "up to date")) << again.Err();

  // A password in the connection string is refused, and not shown.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--status"}, {"--init-store"}, {"--queue", kGood, "ｱｲｳ"}}) {
    Tool refused(Args(folder, "postgresql://pager:Secret-1@localhost/beepline", command,
                      command.size() > 1));
    EXPECT_NE(refused.Wait(), 0) << command[0];
    EXPECT_TRUE(Contains(refused.Err(), "password")) << refused.Err();
    EXPECT_FALSE(Contains(refused.Err() + refused.Out(), "Secret-1")) << refused.Err();
  }
}

TEST(PgToolTest, TheQueueOnTheDatabaseWorksAsOnTheFolder) {
  const std::string database = queue::test::FreshStoreDatabase();
  ASSERT_FALSE(database.empty());
  std::vector<std::set<std::string>> fields;
  for (const std::string& store : {std::string(), database}) {
    SCOPED_TRACE(store.empty() ? "folder" : "database");
    Folder folder;
    Pager pager(folder);
    const std::string busy = Queued(folder, store, kBusy);
    const std::string good = Queued(folder, store, kGood);
    ASSERT_FALSE(busy.empty());
    ASSERT_FALSE(good.empty());

    Tool runner(Args(folder, store, {"--run-queue", "--once", "--port", "COM1"}, true));
    ASSERT_EQ(runner.Wait(), 0) << runner.Err();
    const std::vector<std::string> calls = pager.Calls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(Contains(calls[0], kBusy)) << calls[0];
    EXPECT_TRUE(Contains(calls[1], kGood) && Contains(calls[1], "\tdelivered")) << calls[1];

    const nlohmann::json status = Status(folder, store);
    const nlohmann::json* busyJob = JobIn(status, busy);
    const nlohmann::json* goodJob = JobIn(status, good);
    ASSERT_TRUE(busyJob && goodJob) << status.dump();
    EXPECT_EQ(busyJob->value("state", ""), "waiting");
    EXPECT_EQ(busyJob->value("attempts", 0), 1);
    EXPECT_EQ(busyJob->value("last_outcome", ""), "busy");
    EXPECT_EQ(goodJob->value("state", ""), "sent");
    fields.push_back(Keys(*goodJob));

    Tool cancel(Args(folder, store, {"--cancel", busy}));
    EXPECT_EQ(cancel.Wait(), 0) << cancel.Err();
    Tool twice(Args(folder, store, {"--cancel", busy}));
    EXPECT_EQ(twice.Wait(), 4) << twice.Err();
    const nlohmann::json after = Status(folder, store);
    ASSERT_TRUE(JobIn(after, busy));
    EXPECT_EQ(JobIn(after, busy)->value("state", ""), "cancelled");
  }
  // The same fields on both stores.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], fields[1]);
}

}  // namespace
}  // namespace beepline
