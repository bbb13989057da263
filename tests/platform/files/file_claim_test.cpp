// The claim of a file for one process: one holder at a time, shared by every
// name that leads to the same file, let go when the holder goes, however it
// goes, and never handed on to a program the holder starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

extern char** environ;

namespace beepline::files {
namespace {

namespace fs = std::filesystem;
using Result = FileClaim::Result;

class FileClaimTest : public testing::Test {
 protected:
  // Open to every user: some cases claim the file as another one.
  FileClaimTest() { fs::permissions(m_folder.Path(), fs::perms::all); }
  fs::path File() const { return m_folder / "BEEPLINE.INI"; }

  test::TempFolder m_folder{"claim"};
};

TEST_F(FileClaimTest, OneHolderAtATimeForEveryNameOfTheFile) {
  std::ofstream(File()) << "[Setting]\n";
  fs::create_directories(m_folder / "dotfiles");
  fs::create_symlink(File(), m_folder / "dotfiles" / "absolute.ini");
  fs::create_symlink("../BEEPLINE.INI", m_folder / "dotfiles" / "relative.ini");
  fs::create_symlink("relative.ini", m_folder / "dotfiles" / "chain.ini");

  FileClaim first;
  ASSERT_EQ(first.Claim(File()), Result::kClaimed);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(FileClaim::LockFileOf(File()), m_folder / ".BEEPLINE.INI.lock");
  for (const fs::path& name :
       {File(), m_folder / "dotfiles" / "absolute.ini", m_folder / "dotfiles" / "relative.ini",
        m_folder / "dotfiles" / "chain.ini", m_folder / "." / "BEEPLINE.INI"}) {
    SCOPED_TRACE(name.string());
    EXPECT_TRUE(fs::equivalent(FileClaim::LockFileOf(name), FileClaim::LockFileOf(File())));
    FileClaim second;
    EXPECT_EQ(second.Claim(name), Result::kInUse);
    EXPECT_FALSE(second.Held());
  }
  // Another file in the same folder is claimed on its own.
  FileClaim other;
  EXPECT_EQ(other.Claim(m_folder / "OTHER.INI"), Result::kClaimed);

  first.Release();
  FileClaim next;
  EXPECT_EQ(next.Claim(m_folder / "dotfiles" / "chain.ini"), Result::kClaimed);
  // The lock file stays; the file itself is never touched.
  EXPECT_TRUE(fs::is_regular_file(m_folder / ".BEEPLINE.INI.lock"));
  EXPECT_EQ(fs::file_size(File()), 10u);
}

TEST_F(FileClaimTest, AFileThatDoesNotExistYetIsClaimedWithoutBeingMade) {
  const fs::path file = m_folder / "config" / "beepline" / "BEEPLINE.INI";
  FileClaim claim;
  EXPECT_EQ(claim.Claim(file), Result::kClaimed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_regular_file(file.parent_path() / ".BEEPLINE.INI.lock"));
  // A link that leads nowhere is claimed under its own name.
  fs::create_symlink(m_folder / "missing" / "BEEPLINE.INI", m_folder / "dangling.ini");
  FileClaim dangling;
  EXPECT_EQ(dangling.Claim(m_folder / "dangling.ini"), Result::kClaimed);
  EXPECT_TRUE(fs::is_regular_file(m_folder / ".dangling.ini.lock"));
}

TEST_F(FileClaimTest, WhereNoLockFileCanBeHadNothingIsHeld) {
  struct Case {
    const char* name;
    void (*place)(const fs::path& lock);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }},
      {"a FIFO", [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0600); }},
      {"a link", [](const fs::path& lock) { fs::create_symlink("elsewhere", lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path lock = FileClaim::LockFileOf(File());
    fs::remove_all(lock);
    c.place(lock);
    FileClaim claim;
    EXPECT_EQ(claim.Claim(File()), Result::kUnavailable);
    EXPECT_FALSE(claim.Held());
  }
  EXPECT_FALSE(fs::exists(m_folder / "elsewhere"));
}

// Another user's lock file, which this user may read but not write, is
// locked all the same; a folder where no lock file can be made gives none.
TEST_F(FileClaimTest, AReadOnlyLockFileStillLocksAndAReadOnlyFolderGivesNone) {
  FileClaim held;
  ASSERT_EQ(held.Claim(File()), Result::kClaimed);
  fs::permissions(FileClaim::LockFileOf(File()), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
  fs::permissions(m_folder.Path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const int inUse = test::RunUnprivileged([&] {
    FileClaim claim;
    return static_cast<int>(claim.Claim(File()));
  });
  if (inUse == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(inUse, static_cast<int>(Result::kInUse));
  const int none = test::RunUnprivileged([&] {
    FileClaim claim;
    return static_cast<int>(claim.Claim(m_folder / "NEW.INI"));
  });
  EXPECT_EQ(none, static_cast<int>(Result::kUnavailable));
}

// The holder dies without a word (SIGKILL): the claim is free at once.
TEST_F(FileClaimTest, TheClaimOfAKilledHolderIsFreeAtOnce) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FileClaim claim;
    const char ok = claim.Claim(File()) == Result::kClaimed ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    ::close(ready[1]);
    for (int i = 0; i < 600; ++i) ::usleep(100'000);  // until killed; a minute at most
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 'n';
  EXPECT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');
  FileClaim mine;
  EXPECT_EQ(mine.Claim(File()), Result::kInUse);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(mine.Claim(File()), Result::kClaimed);
}

// A program that the holder starts (the editor for the send log) must not
// keep the claim after the holder has let it go.
TEST_F(FileClaimTest, AProgramTheHolderStartsDoesNotKeepTheClaim) {
  FileClaim claim;
  ASSERT_EQ(claim.Claim(File()), Result::kClaimed);
  pid_t child = -1;
  char sleepName[] = "sleep";
  char seconds[] = "60";
  char* argv[] = {sleepName, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  claim.Release();
  FileClaim next;
  EXPECT_EQ(next.Claim(File()), Result::kClaimed);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace beepline::files
