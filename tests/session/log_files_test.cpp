#include "session/log_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/send_log.h"
#include "support/env.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Copies are read-only and folders may have been closed by a test; the
// folder's removal gives the rights back first.
class LogFilesTest : public testing::Test {
 protected:
  test::TempFolder m_folder{"log-files"};
};

// From a terminal the log stays in the working folder; from the desktop
// entry it goes to the XDG state folder.
TEST_F(LogFilesTest, TheLogIsInTheWorkingFolderUnlessStartedFromTheDesktop) {
  const struct {
    const char* name;
    const char* fromDesktop;
    const char* stateHome;
    const char* home;
    const char* account;
    const char* expected;
  } rows[] = {
      {"terminal", nullptr, "/state", "/home/u", "/acct", "bell.log"},
      {"terminal, variable empty", "", "/state", "/home/u", "/acct", "bell.log"},
      {"terminal, variable not 1", "yes", "/state", "/home/u", "/acct", "bell.log"},
      {"desktop", "1", "/state", "/home/u", "/acct", "/state/beepline/bell.log"},
      {"desktop, no XDG_STATE_HOME", "1", nullptr, "/home/u", "/acct",
       "/home/u/.local/state/beepline/bell.log"},
      {"desktop, empty XDG_STATE_HOME", "1", "", "/home/u", "/acct",
       "/home/u/.local/state/beepline/bell.log"},
      {"desktop, relative XDG_STATE_HOME is ignored", "1", "state", "/home/u", "/acct",
       "/home/u/.local/state/beepline/bell.log"},
      {"desktop, no HOME", "1", nullptr, nullptr, "/acct", "/acct/.local/state/beepline/bell.log"},
      {"desktop, no home at all", "1", nullptr, "", "", "bell.log"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendLogPathFor(row.fromDesktop, row.stateHome, row.home, row.account),
              fs::path(row.expected));
  }
}

// The state folder of a desktop start may not exist yet: the start makes
// it, private as the XDG rules want it, so that the flush can write there.
TEST_F(LogFilesTest, AStartFromTheDesktopMakesTheStateFolder) {
  const test::ScopedEnv desktop(kFromDesktopVariable, "1");
  const test::ScopedEnv state("XDG_STATE_HOME", (m_folder / "state").string());
  const fs::path log = DefaultSendLogPath();
  EXPECT_EQ(log, m_folder / "state/beepline/bell.log");
  EXPECT_EQ(ModeOf(m_folder / "state"), 0700u);
  EXPECT_EQ(ModeOf(m_folder / "state/beepline"), 0700u);

  std::vector<std::string> pending = {"line\n"};
  SendLog sendLog(log, pending);
  struct Silent : LogReporter {
    void ReportLogProblem(LogProblem) override { ADD_FAILURE() << "a problem was reported"; }
  } reporter;
  EXPECT_EQ(sendLog.FlushLog(reporter), 1);
  EXPECT_TRUE(test::ReadFile(log).ends_with("\r\nline\r\n"));
}

// Without XDG_STATE_HOME the desktop start's log goes under HOME, and its
// folders are made there.
TEST_F(LogFilesTest, AStartFromTheDesktopWithoutAStateVariableUsesHome) {
  const test::ScopedEnv desktop(kFromDesktopVariable, "1");
  const test::ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  const test::ScopedEnv home("HOME", (m_folder / "home").string());
  EXPECT_EQ(DefaultSendLogPath(), m_folder / "home/.local/state/beepline/bell.log");
  EXPECT_EQ(ModeOf(m_folder / "home/.local/state/beepline"), 0700u);
}

// --from-desktop moves the log as the variable does, without it.
TEST_F(LogFilesTest, TheOptionFromTheDesktopMovesTheLogWithoutTheVariable) {
  const test::ScopedEnv desktop(kFromDesktopVariable, std::nullopt);
  const test::ScopedEnv state("XDG_STATE_HOME", (m_folder / "state").string());
  EXPECT_EQ(DefaultSendLogPath(StartedFrom::kDesktop), m_folder / "state/beepline/bell.log");
  EXPECT_EQ(ModeOf(m_folder / "state/beepline"), 0700u);
  EXPECT_EQ(DefaultSendLogPath(StartedFrom::kTerminal), fs::path("bell.log"));
}

// From a terminal nothing is made: the log is the working folder's.
TEST_F(LogFilesTest, AStartFromATerminalKeepsTheLogInTheWorkingFolder) {
  const test::ScopedEnv desktop(kFromDesktopVariable, std::nullopt);
  const test::ScopedEnv state("XDG_STATE_HOME", (m_folder / "state").string());
  EXPECT_EQ(DefaultSendLogPath(), fs::path("bell.log"));
  EXPECT_FALSE(fs::exists(m_folder / "state"));
}

TEST_F(LogFilesTest, TheCopyGoesToTheRuntimeFolderOrAPrivateOneInTmp) {
  const fs::path runtime = m_folder / "run";
  const fs::path tmp = m_folder / "tmp";
  fs::create_directories(runtime);
  fs::create_directories(tmp);
  const std::string own = "beepline-" + std::to_string(::geteuid());

  EXPECT_EQ(PrivateCopyFolderFor(runtime.c_str(), tmp.c_str()), runtime / "beepline");
  EXPECT_EQ(ModeOf(runtime / "beepline"), 0700u);
  // Once made, the same folder again.
  EXPECT_EQ(PrivateCopyFolderFor(runtime.c_str(), tmp.c_str()), runtime / "beepline");

  // No usable runtime folder: beepline-<uid> in TMPDIR.
  for (const char* noRuntime : {static_cast<const char*>(nullptr), "", "run", "/nonexistent/run"}) {
    SCOPED_TRACE(noRuntime ? noRuntime : "(unset)");
    EXPECT_EQ(PrivateCopyFolderFor(noRuntime, tmp.c_str()), tmp / own);
  }
  EXPECT_EQ(ModeOf(tmp / own), 0700u);
}

// In a shared /tmp anyone may make the folder first: one that others may
// enter, or a link to somewhere else, is not used.
TEST_F(LogFilesTest, AFolderInTmpThatIsNotPrivateIsRefused) {
  const std::string own = "beepline-" + std::to_string(::geteuid());
  const fs::path open = m_folder / "open";
  fs::create_directories(open / own);
  fs::permissions(open / own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(PrivateCopyFolderFor(nullptr, open.c_str()), std::nullopt);

  const fs::path linked = m_folder / "linked";
  fs::create_directories(linked);
  fs::create_directories(m_folder / "elsewhere");
  fs::permissions(m_folder / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(m_folder / "elsewhere", linked / own);
  EXPECT_EQ(PrivateCopyFolderFor(nullptr, linked.c_str()), std::nullopt);

  if (::geteuid() == 0) {
    const fs::path taken = m_folder / "taken";
    fs::create_directories(taken / own);
    fs::permissions(taken / own, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown((taken / own).c_str(), 65534, 65534), 0);  // nobody's
    EXPECT_EQ(PrivateCopyFolderFor(nullptr, taken.c_str()), std::nullopt);
  }
}

// The copy is UTF-8 with the log's line ends, read-only, and replaces the
// last one; the log keeps its CP932 bytes.
TEST_F(LogFilesTest, TheReadableCopyIsUtf8AndTheLogStaysAsItWas) {
  const fs::path log = m_folder / "bell.log";
  const fs::path copies = m_folder / "copies";
  fs::create_directories(copies);
  const std::string cp932 =
      test::Sj("24/03/05 14:07:09 山田太郎             NTT   ｱｲｳ ~\\(*11##)\r\n");
  test::WriteFile(log, cp932);

  const std::optional<fs::path> copy = WriteReadableCopy(log, copies);
  ASSERT_EQ(copy, copies / "bell.log");
  EXPECT_EQ(test::ReadFile(*copy),
            "24/03/05 14:07:09 山田太郎             NTT   ｱｲｳ ~\\(*11##)\r\n");
  EXPECT_EQ(ModeOf(*copy), 0400u);
  EXPECT_EQ(test::ReadFile(log), cp932);

  // A later copy over the read-only one; a byte that is no CP932 shows as
  // the replacement character.
  test::WriteFile(log, cp932 + "\x80\r\n");
  ASSERT_EQ(WriteReadableCopy(log, copies), copies / "bell.log");
  EXPECT_TRUE(test::ReadFile(*copy).ends_with("\r\n\xEF\xBF\xBD\r\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 1);

  EXPECT_EQ(WriteReadableCopy(m_folder / "missing.log", copies), std::nullopt);
  EXPECT_EQ(WriteReadableCopy(log, m_folder / "no-such-folder"), std::nullopt);
}

}  // namespace
}  // namespace beepline
