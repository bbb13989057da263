/*
 * Writes profiles to real files in a temporary folder and checks what is left on disk: the bytes,
 * the permissions, and the old content after a write that failed. The fixture gives each test an
 * empty folder, and PrivateProfile works on the INI file in it, which Put can fill beforehand and
 * Content reads back. Where access must be refused, the modes are set first, the write runs inside
 * RunUnprivileged, and the modes are opened again before the content is compared.
 */
#include "platform/profile/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/unprivileged.h"

namespace beepline::profile {
namespace {

namespace fs = std::filesystem;

class PrivateProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("beepline-profile-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // A test may leave the folder without write permission, and then its entries could not be
    // deleted.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }
  fs::path File() const { return folder_ / "BEEPLINE.INI"; }
  void Put(const std::string& content) { std::ofstream(File(), std::ios::binary) << content; }
  // An unreadable file gives a text no test expects, so the comparison fails with a clear message
  // instead of using an empty optional.
  std::string Content() const { return ReadWholeFile(File()).value_or("<missing>"); }

  fs::path folder_;
};

TEST_F(PrivateProfileTest, MissingFileReadsDefaultsAndIsCreatedByAWrite) {
  PrivateProfile profile(folder_ / "sub" / "BEEPLINE.INI");
  EXPECT_EQ(profile.ReadInt("BarSet", "ToolBar", 1), 1);
  EXPECT_TRUE(profile.WriteInt("BarSet", "ToolBar", 0));
  EXPECT_EQ(ReadWholeFile(folder_ / "sub" / "BEEPLINE.INI"), "[BarSet]\nToolBar=0\n");
}

TEST_F(PrivateProfileTest, WriteKeepsTheRestOfTheFileAndLeavesNoTemporaryFile) {
  Put("[Setting]\r\nCommPort=1\r\n[Mine]\r\nx=y\r\n");
  PrivateProfile profile(File());
  EXPECT_TRUE(profile.WriteInt("BarSet", "StatusBar", 1));
  EXPECT_EQ(Content(),
            "[Setting]\r\nCommPort=1\r\n[Mine]\r\nx=y\r\n\r\n[BarSet]\r\nStatusBar=1\r\n");
  // A temporary file left beside the INI file would make this 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(PrivateProfileTest, FailedWriteLeavesTheOldFileIntact) {
  Put("[A]\nx=1\n");
  fs::permissions(File(), fs::perms::owner_read | fs::perms::others_read);
  // The file stays readable for others while no write bit is set on the folder, so the write can
  // load the old text but cannot create or rename an entry here.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  const int status =
      test::RunUnprivileged([&] { return PrivateProfile(File()).WriteInt("A", "x", 2) ? 1 : 0; });
  if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "the write reported success";
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

TEST_F(PrivateProfileTest, FailedRenameLeavesTheOldFileIntact) {
  // A folder in the file's place cannot be replaced by a rename, as root too.
  fs::create_directories(File() / "inside");
  PrivateProfile profile(File());
  EXPECT_FALSE(profile.WriteInt("A", "x", 2));
  EXPECT_TRUE(fs::is_directory(File() / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(PrivateProfileTest, UnreadableFileIsNotReplacedByASingleKey) {
  Put("[A]\nx=1\n");
  // If a failed read counted as an empty file, the write would leave just [BarSet] with ToolBar=1
  // and lose section A.
  fs::permissions(File(), fs::perms::none);
  fs::permissions(folder_, fs::perms::all);  // the folder itself is writable
  const int status = test::RunUnprivileged(
      [&] { return PrivateProfile(File()).WriteInt("BarSet", "ToolBar", 1) ? 1 : 0; });
  if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "the write reported success";
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

TEST_F(PrivateProfileTest, KeepsTheFilePermissions) {
  Put("[A]\nx=1\n");
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  PrivateProfile(File()).WriteInt("A", "x", 2);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace beepline::profile
