/*
 * Checks reading and writing of an INI file through PrivateProfile, mostly by what is left on disk
 * afterwards: the exact bytes, the kind and mode of the file and the names beside it. The fixture
 * gives a test its own temporary folder and one path in it, which Put fills and Content reads back
 * without going through PrivateProfile. Writes that could block or that run under a lowered
 * process limit happen in a forked child, so only a number comes back: 1 when the write reported
 * success, 0 when it refused. The last two tests need no fixture; they check how the default path
 * of the file is chosen.
 */
#include "platform/profile/private_profile.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/files/files.h"
#include "support/env.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace beepline::profile {
namespace {

namespace fs = std::filesystem;
using files::ReadWholeFile;
using files::ReplaceFileAtomically;

// The status of a child that was still running after its time was up.
constexpr int kHung = -1;

// Runs body in a child process and returns its exit status, or kHung when it
// did not end within seconds (a read that blocks would otherwise hang the
// whole suite). A child killed by any other signal gives 99.
int RunWithin(unsigned seconds, const std::function<int()>& body) {
  // The child leaves through _exit, so it never returns into the test runner and runs none of the
  // parent's exit handlers. Only the low 8 bits of what body returns reach the parent, so body
  // should keep to small values.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // SIGALRM ends a process that has no handler for it, which is how a blocked body is cut off.
  // Exit statuses are 0 to 255, so the -1 of kHung can't be mistaken for one.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return kHung;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Gives bare file names, dot files included, as a set: the order in which a folder is iterated is
// unspecified, and a set compares the same whatever it was.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class PrivateProfileTest : public testing::Test {
 protected:
  fs::path File() const { return m_folder / "BEEPLINE.INI"; }
  // Binary mode keeps "\r\n" as written. The stream is a temporary, so the file is flushed and
  // closed by the end of the statement and the next line sees all of it.
  void Put(const std::string& content) { std::ofstream(File(), std::ios::binary) << content; }
  std::string Content() const { return ReadWholeFile(File()).value_or("<missing>"); }

  test::TempFolder m_folder{"profile"};
};

TEST_F(PrivateProfileTest, MissingFileReadsDefaultsAndIsCreatedByAWrite) {
  // The folder "sub" does not exist yet, so the write has to make it as well as the file.
  PrivateProfile profile(m_folder / "sub" / "BEEPLINE.INI");
  EXPECT_EQ(profile.ReadInt("BarSet", "ToolBar", 1), 1);
  EXPECT_TRUE(profile.WriteInt("BarSet", "ToolBar", 0));
  EXPECT_EQ(ReadWholeFile(m_folder / "sub" / "BEEPLINE.INI"), "[BarSet]\nToolBar=0\n");
}

TEST_F(PrivateProfileTest, WriteKeepsTheRestOfTheFileAndLeavesNoTemporaryFile) {
  Put("[Setting]\r\nCommPort=1\r\n[Mine]\r\nx=y\r\n");
  PrivateProfile profile(File());
  EXPECT_TRUE(profile.WriteInt("BarSet", "StatusBar", 1));
  // The new section takes the "\r\n" line ends the file already uses and is set off from the last
  // section by one empty line.
  EXPECT_EQ(Content(),
            "[Setting]\r\nCommPort=1\r\n[Mine]\r\nx=y\r\n\r\n[BarSet]\r\nStatusBar=1\r\n");
  // One entry in the folder means that the INI file is alone there.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(PrivateProfileTest, FailedWriteLeavesTheOldFileIntact) {
  Put("[A]\nx=1\n");
  // The same rights go to the owner and to others, because the body may run as the file's owner
  // or, when the tests run as root, as someone else.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(m_folder.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const int status =
      test::RunUnprivileged([&] { return PrivateProfile(File()).WriteInt("A", "x", 2) ? 1 : 0; });
  if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "the write reported success";
  fs::permissions(m_folder.Path(), fs::perms::owner_all);
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

TEST_F(PrivateProfileTest, FailedRenameLeavesTheOldFileIntact) {
  // A folder in the file's place cannot be replaced by a rename, as root too.
  fs::create_directories(File() / "inside");
  PrivateProfile profile(File());
  EXPECT_FALSE(profile.WriteInt("A", "x", 2));
  EXPECT_TRUE(fs::is_directory(File() / "inside"));
  // The single entry is the folder standing in the file's place; the failed rename left nothing
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(PrivateProfileTest, UnreadableFileIsNotReplacedByASingleKey) {
  Put("[A]\nx=1\n");
  // A rename needs rights on the folder only, so replacing this file would succeed. A writer that
  // took "cannot be read" for "empty" would leave just [BarSet] and lose [A].
  fs::permissions(File(), fs::perms::none);
  fs::permissions(m_folder.Path(), fs::perms::all);  // the folder itself is writable
  const int status = test::RunUnprivileged(
      [&] { return PrivateProfile(File()).WriteInt("BarSet", "ToolBar", 1) ? 1 : 0; });
  if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "the write reported success";
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

TEST_F(PrivateProfileTest, KeepsTheFilePermissions) {
  Put("[A]\nx=1\n");
  // Mode 0600 is narrower than what a newly made file usually gets, so the replacement has to take
  // its mode from the old file.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  PrivateProfile(File()).WriteInt("A", "x", 2);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PrivateProfileTest, AWriteGoesThroughSymbolicLinksToTheFileTheyLeadTo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& target)> link;
  };
  // A relative link is resolved from the folder that holds the link, not from the working folder,
  // so "dotfiles/beepline.ini" and "middle" both lead into m_folder.
  const Case cases[] = {
      {"relative link",
       [&](const fs::path&) { fs::create_symlink("dotfiles/beepline.ini", File()); }},
      {"absolute link", [&](const fs::path& target) { fs::create_symlink(target, File()); }},
      {"link to a link",
       [&](const fs::path& target) {
         fs::create_symlink(target, m_folder / "middle");
         fs::create_symlink("middle", File());
       }},
  };
  const fs::path target = m_folder / "dotfiles" / "beepline.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link removes the link itself, not its target. Where nothing is there, as in the
    // first round, remove just returns false.
    fs::remove(File());
    fs::remove(m_folder / "middle");
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "[Setting]\nAlertTime=20\n";
    c.link(target);

    EXPECT_TRUE(PrivateProfile(File()).WriteInt("Setting", "AlertTime", 30));
    // A rename onto the link's own path would have put a regular file here and left the target at
    // 20.
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadWholeFile(target), "[Setting]\nAlertTime=30\n");
    EXPECT_EQ(Names(target.parent_path()), std::set<std::string>{"beepline.ini"});
  }
}

TEST_F(PrivateProfileTest, ALinkThatCannotBeWrittenThroughIsLeftAsItWas) {
  // Dangling: the write would create a file the user never named.
  fs::create_symlink("nowhere/beepline.ini", File());
  EXPECT_FALSE(PrivateProfile(File()).WriteInt("A", "x", 2));
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_FALSE(fs::exists(m_folder / "nowhere"));

  // Into a folder the user may not write, from one he may.
  fs::remove(File());
  const fs::path locked = m_folder / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "beepline.ini", std::ios::binary) << "[A]\nx=1\n";
  // Others may enter and read the folder but not write in it, while the folder holding the link is
  // open to all. A writer that fell back to replacing the link would therefore succeed, and the
  // checks below would show it.
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(m_folder.Path(), fs::perms::all);
  fs::create_symlink(locked / "beepline.ini", File());
  const int status =
      test::RunUnprivileged([&] { return PrivateProfile(File()).WriteInt("A", "x", 2) ? 1 : 0; });
  if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "the write reported success";
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadWholeFile(locked / "beepline.ini"), "[A]\nx=1\n");
}

TEST_F(PrivateProfileTest, AFifoIsNeitherReadNorWrittenAndNothingBlocks) {
  ASSERT_EQ(::mkfifo(File().c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, hence the
  // child with a time limit.
  const int status = RunWithin(10, [&] {
    const PrivateProfile profile(File());
    const bool read = profile.Read().Find("A", "x").has_value();
    const bool written = profile.WriteInt("A", "x", 2);
    const bool replaced = ReplaceFileAtomically(File(), "[A]\nx=3\n");
    // One status covers all three attempts: 0 only if the read found nothing and both writes
    // refused.
    return read || written || replaced ? 1 : 0;
  });
  EXPECT_NE(status, kHung) << "opening the FIFO blocked";
  EXPECT_EQ(status, 0) << "the FIFO was read or written over";
  EXPECT_TRUE(fs::is_fifo(File()));

  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadWholeFile(File()), std::nullopt);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr(File().string() + " is not a regular file"));
}

TEST_F(PrivateProfileTest, WhatTheWriterDoesWithTheFileItReplaces) {
  enum class RunAs { kTest, kUnprivileged, kUnder100ByteFileLimit };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    RunAs runAs;
    bool written;
    std::set<std::string> namesAfter;
    std::function<void()> check;
  };
  const std::string oldContent = "[A]\nx=1\n";
  // Long enough to pass the 100-byte limit below: the new content is 6 + 200 + 1 = 207 bytes,
  // while the old content of 8 bytes fits.
  const std::string value(200, 'v');
  const std::string newContent = "[A]\nx=" + value + "\n";
  const auto putTemp = [&](const char* name) {
    std::ofstream(m_folder / name, std::ios::binary) << std::string(64, 't');
  };
  // Shared by the prepare and check steps of the held-file case: the lock lasts only while this
  // descriptor is open.
  int heldLock = -1;
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"a killed save's temporary file is removed, other files stay",
       [&] {
         // Only this one may go. The second name has the same prefix and a suffix of the same
         // length, the third the same suffix but another file's name, so neither part alone may
         // decide.
         putTemp(".BEEPLINE.INI.Ab12Cd");
         putTemp(".BEEPLINE.INI.backup");
         putTemp(".OTHER.INI.Ab12Cd");
       },
       RunAs::kTest,
       true,
       {"BEEPLINE.INI", ".BEEPLINE.INI.backup", ".OTHER.INI.Ab12Cd"},
       [] {}},
      {"a temporary file another save holds is kept",
       [&] {
         putTemp(".BEEPLINE.INI.Xy98Zw");
         // An flock lock belongs to the open file, not to the process, so it also stands against a
         // second open by the writer in this same process.
         heldLock = ::open((m_folder / ".BEEPLINE.INI.Xy98Zw").c_str(), O_RDONLY | O_CLOEXEC);
         ::flock(heldLock, LOCK_EX);
       },
       RunAs::kTest,
       true,
       {"BEEPLINE.INI", ".BEEPLINE.INI.Xy98Zw"},
       [&] { ::close(heldLock); }},
      {"past the file-size limit the write fails like on a full disk",
       [] {},
       RunAs::kUnder100ByteFileLimit,
       false,
       {"BEEPLINE.INI"},
       [] {}},
      {"a file the user may not write is left alone in a folder he may",
       [&] {
         fs::permissions(File(),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         if (root) static_cast<void>(::chown(File().c_str(), 65534, 65534));
         // The open folder would allow a rename over the file, so the refusal has to come from the
         // file's own rights.
         fs::permissions(m_folder.Path(), fs::perms::all);
       },
       RunAs::kUnprivileged,
       false,
       {"BEEPLINE.INI"},
       [] {}},
      {"the replaced file keeps its owner where the process may set it",
       [&] {
         // Only root can give a file away. A file newly made by root would belong to root, so the
         // owner must be carried over; for other users the case checks the write alone.
         if (root) static_cast<void>(::chown(File().c_str(), 65534, 65534));
       },
       RunAs::kTest,
       true,
       {"BEEPLINE.INI"},
       [&] {
         struct stat info {};
         ASSERT_EQ(::stat(File().c_str(), &info), 0);
         if (root) {
           EXPECT_EQ(info.st_uid, 65534u);
           EXPECT_EQ(info.st_gid, 65534u);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have opened the folder to all, so every round starts again from 0755 and
    // an empty folder.
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    for (const std::string& name : Names(m_folder.Path())) fs::remove(m_folder / name);
    Put(oldContent);
    // Runs after Put because it may take away the write permission or the ownership that Put
    // relies on.
    c.prepare();
    const auto write = [&] { return PrivateProfile(File()).WriteString("A", "x", value) ? 1 : 0; };
    int status = 0;
    switch (c.runAs) {
      case RunAs::kTest:
        status = write();
        break;
      case RunAs::kUnprivileged:
        status = test::RunUnprivileged(write);
        break;
      case RunAs::kUnder100ByteFileLimit:
        status = RunWithin(10, [&] {
          rlimit limit{};
          ::getrlimit(RLIMIT_FSIZE, &limit);
          // Only the soft limit is lowered, and only in the child, so the test process can still
          // write files of any size.
          limit.rlim_cur = 100;
          ::setrlimit(RLIMIT_FSIZE, &limit);
          // The default action of SIGXFSZ kills the process, which RunWithin would report as 99.
          // The expected 0 thus also demands that the writer survives the signal and returns
          // false.
          std::signal(SIGXFSZ, SIG_DFL);
          return write();
        });
        break;
    }
    c.check();
    // Goes on to the next row; GTEST_SKIP would leave the whole test and the rows after this one
    // unchecked.
    if (status == test::kCannotDropPrivileges) continue;  // cannot drop privileges here
    EXPECT_EQ(status, c.written ? 1 : 0) << "99: the process was killed";
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Content(), c.written ? newContent : oldContent);
    EXPECT_EQ(Names(m_folder.Path()), c.namesAfter);
  }
}

// A null pointer stands for a value that is not there, "" for a variable that is set but empty;
// the rows show that both fall through to the next source.
struct PathCase {
  const char* name;
  const char* xdgConfigHome;
  const char* home;
  const char* accountHome;
  const char* expected;
};

TEST(DefaultProfilePath, FollowsTheXdgBaseDirectoryRules) {
  const PathCase cases[] = {
      {"XDG_CONFIG_HOME first", "/x/cfg", "/home/u", "/home/acct", "/x/cfg/beepline/BEEPLINE.INI"},
      {"empty XDG_CONFIG_HOME: HOME", "", "/home/u", "/home/acct",
       "/home/u/.config/beepline/BEEPLINE.INI"},
      {"relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u", "/home/acct",
       "/home/u/.config/beepline/BEEPLINE.INI"},
      {"no HOME: the account's home folder", nullptr, nullptr, "/home/acct",
       "/home/acct/.config/beepline/BEEPLINE.INI"},
      {"empty HOME: the account's home folder", nullptr, "", "/home/acct",
       "/home/acct/.config/beepline/BEEPLINE.INI"},
      {"no home folder at all: the working folder", nullptr, nullptr, nullptr,
       "./beepline/BEEPLINE.INI"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The three values are passed in, so the account's home folder can be varied without touching
    // the real account or environment.
    EXPECT_EQ(ProfilePathFor(c.xdgConfigHome, c.home, c.accountHome).string(), c.expected);
  }
}

// The program's own look-up reads those values from its environment.
TEST(DefaultProfilePath, ReadsXdgConfigHomeAndHomeFromTheEnvironment) {
  struct Row {
    const char* name;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    const char* expected;
  };
  // HOME is set in all rows, so the result does not depend on the account that runs the tests.
  const Row rows[] = {
      {"XDG_CONFIG_HOME first", "/x/cfg", "/home/u", "/x/cfg/beepline/BEEPLINE.INI"},
      {"without XDG_CONFIG_HOME: HOME", std::nullopt, "/home/u",
       "/home/u/.config/beepline/BEEPLINE.INI"},
      {"relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u",
       "/home/u/.config/beepline/BEEPLINE.INI"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both objects need names: an unnamed temporary would be destroyed at the end of its own
    // statement, before DefaultProfilePath looks at the environment.
    const test::ScopedEnv config("XDG_CONFIG_HOME", row.xdgConfigHome);
    const test::ScopedEnv home("HOME", row.home);
    EXPECT_EQ(DefaultProfilePath().string(), row.expected);
  }
}

}  // namespace
}  // namespace beepline::profile
