// One run of the program per settings file. Two runs on one file would each
// write their whole record when they end, and the edits of the one that
// ended first would be lost without a word; so a second run says that the
// program is already running with this file and ends before it opens the
// line or writes anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/app_fixture.h"
#include "application/main_frame.h"
#include "platform/files/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/main_frame_resources.h"
#include "session/phone_book_entry.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAlreadyRunning = "Beepline は既にこの設定ﾌｧｲﾙで実行中です。";

class OneRunPerFileTest : public test::AppFixture {
 protected:
  // A second run on profile, while another holds the file, must not start:
  // the message, a line on stderr naming the file, no window, the line
  // never opened, the file untouched.
  void ExpectSecondRunRefused(const fs::path& profile) {
    const std::string before = ProfileText();
    Modem();  // what the first run wrote so far
    m_backend.ExpectMessage(kAlreadyRunning, window::MessageKind::kExclamation);
    testing::internal::CaptureStderr();
    {
      CBeeplineApp second({profile, m_folder / "second.log"});
      EXPECT_FALSE(second.InitInstance());
      EXPECT_EQ(second.Frame(), nullptr);
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    m_backend.VerifyExpectationsMet();
    EXPECT_NE(stderrText.find(profile.string()), std::string::npos) << stderrText;
    EXPECT_EQ(Modem(), "") << "the second run opened the line";
    EXPECT_EQ(ProfileText(), before);
  }

  std::string Entry(const char* name) const {
    return BuildPhoneBookEntry(name, "0312345678", "NTT1 ");
  }
};

TEST_F(OneRunPerFileTest, ASecondRunOnTheSameFileSaysSoAndEndsWithoutTouchingIt) {
  CBeeplineApp& first = Start();
  EXPECT_EQ(Modem(), "ATZ2\r\n");
  first.Settings().AddressList.push_back(Entry("FIRST"));  // as the phone book stores it

  fs::create_directories(m_folder / "links");
  fs::create_symlink(ProfilePath(), m_folder / "links" / "BEEPLINE.INI");
  fs::create_symlink("../BEEPLINE.INI", m_folder / "links" / "relative.ini");
  fs::create_symlink("relative.ini", m_folder / "links" / "chain.ini");
  for (const fs::path& profile :
       {ProfilePath(), m_folder / "links" / "BEEPLINE.INI", m_folder / "links" / "relative.ini",
        m_folder / "links" / "chain.ini"}) {
    SCOPED_TRACE(profile.string());
    ExpectSecondRunRefused(profile);
  }

  // The first run goes on and keeps its edit.
  m_backend.OnMainLoop = [&] { headless::Command(*first.Frame(), res::kCmdExit); };
  first.Run();
  m_app.reset();
  // Ended, it has let the file go: the next run starts and finds the edit.
  CBeeplineApp& next = Start();
  EXPECT_EQ(next.Settings().AddressList, std::vector<std::string>{Entry("FIRST")});
  next.Frame()->Close();
}

TEST_F(OneRunPerFileTest, RunsOnDifferentFilesGoOnSideBySide) {
  CBeeplineApp& first = Start();
  // On a modem of its own: the first run holds its port.
  test::Pty otherModem;
  std::string ports = "[Ports]\n";
  for (int n = 1; n <= 4; ++n)
    ports += "COM" + std::to_string(n) + "=" + otherModem.SlaveName() + "\n";
  const fs::path other = m_folder / "OTHER.INI";
  files::ReplaceFileAtomically(other, ports);
  CBeeplineApp second({other, m_folder / "second.log"});
  EXPECT_TRUE(second.InitInstance());
  EXPECT_NE(second.Frame(), nullptr);
  EXPECT_EQ(otherModem.Written(), "ATZ2\r\n");
  second.Frame()->Close();
  first.Frame()->Close();
}

// A process that holds the claim of a file until it is killed.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    if (::pipe2(m_stop, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(m_stop[1]);
      files::FileClaim claim;
      const char ok = claim.Claim(file) == files::FileClaim::Result::kClaimed ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
      // Until killed, or until the test process is gone and the pipe with it.
      char byte = 0;
      n = ::read(m_stop[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(m_stop[0]);
    char ok = 'n';
    m_claimed = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~Holder() {
    Kill();
    if (m_stop[1] >= 0) ::close(m_stop[1]);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Claimed() const { return m_claimed; }
  // Ends the process as a crash would: nothing of it runs any more.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_stop[2] = {-1, -1};
  bool m_claimed = false;
};

TEST_F(OneRunPerFileTest, AClaimHeldByAnotherProcessStopsTheRunUntilThatProcessDies) {
  Holder holder(ProfilePath());
  ASSERT_TRUE(holder.Claimed());
  ExpectSecondRunRefused(ProfilePath());

  holder.Kill();
  CBeeplineApp& app = Start();
  EXPECT_EQ(Modem(), "ATZ2\r\n");
  app.Frame()->Close();
}

}  // namespace
}  // namespace beepline
