// The tests' own temporary folder: a fresh one for every holder, and its
// removal takes everything in it, also what a test locked, and nothing that
// a link inside leads to.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/unprivileged.h"

namespace beepline::test {
namespace {

namespace fs = std::filesystem;

fs::perms PermsOf(const fs::path& path) { return fs::symlink_status(path).permissions(); }

TEST(TempFolder, EveryHolderGetsAFolderOfItsOwnOnlyItsOwnerMayEnter) {
  const TempFolder first("same");
  const TempFolder second("same");
  EXPECT_NE(first.Path(), second.Path());
  for (const TempFolder* folder : {&first, &second}) {
    SCOPED_TRACE(folder->Path().string());
    EXPECT_TRUE(fs::is_directory(folder->Path()));
    EXPECT_TRUE(fs::is_empty(folder->Path()));
    EXPECT_TRUE(fs::equivalent(folder->Path().parent_path(), fs::temp_directory_path()));
    EXPECT_EQ(folder->Path().filename().string().rfind("beepline-same-", 0), 0u);
    EXPECT_EQ(PermsOf(folder->Path()) & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(*folder / "a" / "b", folder->Path() / "a" / "b");
  }
}

// What went wrong in RemovalOfALockedFolderWithLinks, as an exit status.
enum Fault {
  kNone = 0,
  kFolderLeft = 1,
  kLinkedFolderGone = 2,
  kLinkedFolderChanged = 3,
  kLinkedFileChanged = 4
};

// Builds a folder with a closed folder, a read-only file and links to a
// folder and a file outside, locks the folder itself, and lets it go.
int RemovalOfALockedFolderWithLinks() {
  const TempFolder outside("outside");
  const fs::path keptFolder = outside / "kept";
  const fs::path keptFile = outside / "kept.txt";
  fs::create_directories(keptFolder / "inner");
  std::ofstream(keptFile) << "kept";
  fs::permissions(keptFolder, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(keptFile, fs::perms::owner_read);

  fs::path removed;
  {
    const TempFolder folder("removed");
    removed = folder.Path();
    fs::create_directories(folder / "closed" / "deeper");
    std::ofstream(folder / "closed" / "deeper" / "file") << "x";
    std::ofstream(folder / "read-only") << "y";
    fs::permissions(folder / "read-only", fs::perms::owner_read);
    fs::create_directory_symlink(keptFolder, folder / "to-folder");
    fs::create_symlink(keptFile, folder / "to-file");
    fs::permissions(folder / "closed" / "deeper", fs::perms::none);
    fs::permissions(folder / "closed", fs::perms::none);
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  if (fs::exists(fs::symlink_status(removed))) return kFolderLeft;
  if (!fs::is_directory(keptFolder / "inner")) return kLinkedFolderGone;
  if (PermsOf(keptFolder) != (fs::perms::owner_read | fs::perms::owner_exec)) {
    return kLinkedFolderChanged;
  }
  if (PermsOf(keptFile) != fs::perms::owner_read) return kLinkedFileChanged;
  return kNone;
}

// A test takes the rights from its folders to see a write fail; the
// removal gives them back on the way down. Links are removed as links: the
// folder and the file they lead to keep what they had. Root may remove a
// locked folder anyway, so the test runs as a user without privileges
// where it can.
TEST(TempFolder, ItsRemovalTakesLockedFoldersAndLeavesWhatLinksLeadTo) {
  int status = RunUnprivileged(RemovalOfALockedFolderWithLinks);
  if (status == kCannotDropPrivileges) status = RemovalOfALockedFolderWithLinks();
  EXPECT_EQ(status, kNone) << "1: the folder is left, 2: the linked folder is gone, 3: the "
                              "linked folder's rights changed, 4: the linked file's rights "
                              "changed, 99: the child was killed";
}

TEST(RemoveTree, APathThatIsNotThereIsNoFault) {
  const TempFolder folder;
  RemoveTree(folder / "missing");
  RemoveTree(folder / "missing" / "deeper");
  EXPECT_TRUE(fs::is_directory(folder.Path()));
}

}  // namespace
}  // namespace beepline::test
