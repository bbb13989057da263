// Start-up, the frame's bars and commands, and the two ways to shut down.
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "application/app_fixture.h"
#include "application/main_frame.h"
#include "composer/composer_form.h"
#include "platform/shell/shell.h"
#include "platform/window/forced_shutdown.h"
#include "resources/about_resources.h"
#include "resources/main_frame_resources.h"
#include "session/settings_store.h"
#include "support/fake_opener.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Command;

class AppShellTest : public test::AppFixture {};

// Both help commands start the desktop's browser on the page; when it finds
// nothing to show the page with, a box names the page.
TEST_F(AppShellTest, WithoutABrowserTheHelpCommandsNameThePage) {
  CBeeplineApp& app = Start();
  const std::string page = platform::HelpPage().string();
  for (const int command : {res::kCmdHelpIndex, res::kCmdHelpUsing}) {
    SCOPED_TRACE(command);
    test::FakeOpener opener(m_folder / std::to_string(command), test::kNoMethodAvailable);
    Command(*app.Frame(), command);
    const std::string seen = opener.Seen();
    EXPECT_TRUE(seen.starts_with("1|file://")) << seen;
    EXPECT_EQ(seen.ends_with("#using-help"), command == res::kCmdHelpUsing) << seen;
    m_backend.ExpectMessage("ヘルプを開けませんでした。\n" + page,
                            window::MessageKind::kExclamation);
    for (int i = 0; i < 1000 && app.View()->Viewers().Watching(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      m_backend.Advance(100);
    }
    m_backend.VerifyExpectationsMet();
  }
  app.Frame()->Close();
}

TEST_F(AppShellTest, StartsWithBothBarsAndTheIdlePromptAndResetsTheModem) {
  CBeeplineApp& app = Start();
  EXPECT_EQ(Modem(), "ATZ2\r\n");
  CMainFrame& frame = *app.Frame();
  EXPECT_TRUE(frame.IsToolBarVisible());
  EXPECT_TRUE(frame.IsStatusBarVisible());
  EXPECT_EQ(test::U8(frame.PaneText(0)), "ﾚﾃﾞｨ");
  EXPECT_EQ(frame.PaneText(2), "");
  EXPECT_EQ(test::U8(frame.Caption()), "Beepline with Win16 -  ");
  EXPECT_EQ(frame.Client(), app.View());
  frame.ShowPrompt(res::kCmdOpenLog);
  EXPECT_EQ(test::U8(frame.PaneText(0)), "送信ﾛｸﾞﾌｧｲﾙのｵｰﾌﾟﾝ");
  frame.ShowIdlePrompt();
  EXPECT_EQ(test::U8(frame.PaneText(0)), "ﾚﾃﾞｨ");
  frame.Close();
}

TEST_F(AppShellTest, TheFrameMinimisesAndRestoresOnlyWhileItExists) {
  CBeeplineApp& app = Start();
  CMainFrame& frame = *app.Frame();
  EXPECT_FALSE(test::IsMinimized(frame));
  frame.Minimize();
  EXPECT_TRUE(test::IsMinimized(frame));
  frame.Minimize();  // twice is once
  EXPECT_TRUE(test::IsMinimized(frame));
  frame.Restore();
  EXPECT_FALSE(test::IsMinimized(frame));
  frame.Minimize();
  frame.Close();
  EXPECT_FALSE(test::IsMinimized(frame));
  frame.Restore();  // after Close: nothing happens
  EXPECT_FALSE(test::IsMinimized(frame));
}

TEST_F(AppShellTest, TheEditMenuWaitsForSomethingToActOnAndTheRestIsEnabled) {
  CBeeplineApp& app = Start();
  CMainFrame& frame = *app.Frame();
  // Empty edits and an empty clipboard: nothing to undo, cut, copy or paste.
  for (int command : {res::kCmdEditUndo, res::kCmdEditCut, res::kCmdEditCopy, res::kCmdEditPaste}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(frame.IsCommandEnabled(command));
    frame.ExecuteCommand(command);  // an accelerator: nothing happens
  }
  for (int command : {res::kCmdExit, res::kCmdAppAbout, res::kCmdHelpIndex, res::kCmdHelpUsing,
                      res::kCmdViewToolBar, res::kCmdViewStatusBar}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(frame.IsCommandEnabled(command));
  }
  frame.Close();
}

TEST_F(AppShellTest, AHiddenToolbarStaysHiddenAtTheNextStart) {
  {
    CBeeplineApp& app = Start();
    Command(*app.Frame(), res::kCmdViewToolBar);
    EXPECT_FALSE(app.Frame()->IsCommandChecked(res::kCmdViewToolBar));
    EXPECT_TRUE(app.Frame()->IsCommandChecked(res::kCmdViewStatusBar));
    m_backend.OnMainLoop = [&] { Command(*app.Frame(), res::kCmdExit); };
    app.Run();
  }
  const profile::IniDocument ini = profile::PrivateProfile(ProfilePath()).Read();
  EXPECT_EQ(ini.ReadInt("BarSet", "ToolBar", -1), 0);
  EXPECT_EQ(ini.ReadInt("BarSet", "StatusBar", -1), 1);

  CBeeplineApp& again = Start();
  EXPECT_FALSE(again.Frame()->IsToolBarVisible());
  EXPECT_FALSE(again.Frame()->IsCommandChecked(res::kCmdViewToolBar));
  EXPECT_TRUE(again.Frame()->IsStatusBarVisible());
  again.Frame()->Close();
}

TEST_F(AppShellTest, AnyNonZeroBarSetValueShowsTheBar) {
  WriteProfile("[BarSet]\nToolBar=7\nStatusBar=0\n");
  CBeeplineApp& app = Start();
  EXPECT_TRUE(app.Frame()->IsToolBarVisible());
  EXPECT_FALSE(app.Frame()->IsStatusBarVisible());
  app.Frame()->Close();
}

// The exit command and a signal (SIGTERM, SIGHUP) must leave the same file:
// BarSet written by the frame, everything else saved, the user's own lines kept.
TEST_F(AppShellTest, ExitCommandAndSignalRunTheSameShutDown) {
  const std::string userFile = "[Mine]\nkeep=this\n";
  auto runOnce = [&](bool bySignal) {
    WriteProfile(userFile);
    CBeeplineApp& app = Start();
    Command(*app.Frame(), res::kCmdViewStatusBar);
    m_backend.OnMainLoop = [&] {
      if (bySignal) {
        // The signal arrives while the about box is open.
        m_backend.OnDialog(res::kIddAbout, [](window::Window&) { window::BeginForcedShutdown(); });
        Command(*app.Frame(), res::kCmdAppAbout);
      } else {
        Command(*app.Frame(), res::kCmdExit);
      }
    };
    app.Run();
    EXPECT_FALSE(app.View()->IsCreated());
    window::ResetForcedShutdown();
    return ProfileText();
  };
  const std::string byExit = runOnce(false);
  const std::string bySignal = runOnce(true);
  EXPECT_EQ(byExit, bySignal);
  EXPECT_TRUE(byExit.starts_with(userFile)) << byExit;
  const profile::IniDocument ini = profile::IniDocument::Parse(bySignal);
  EXPECT_EQ(ini.ReadInt("BarSet", "ToolBar", -1), 1);
  EXPECT_EQ(ini.ReadInt("BarSet", "StatusBar", -1), 0);
}

// What reaches the profile file in one run, seen from outside: how often it
// is opened (each read opens it) and how often a new file is renamed over it.
class ProfileWatch {
 public:
  explicit ProfileWatch(const std::filesystem::path& file)
      : m_name(file.filename().string()), m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0) {
      // Opens and closes alternate, so that no two opens merge into one event.
      inotify_add_watch(m_fd, file.parent_path().c_str(),
                        IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
  }
  ~ProfileWatch() {
    if (m_fd >= 0) close(m_fd);
  }
  ProfileWatch(const ProfileWatch&) = delete;
  ProfileWatch& operator=(const ProfileWatch&) = delete;

  bool Ok() const { return m_fd >= 0; }
  // Counts the events since the last call.
  void Take(int& opens, int& renames) {
    opens = renames = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && m_name == event->name) {
          if (event->mask & IN_OPEN) ++opens;
          if (event->mask & IN_MOVED_TO) ++renames;
        }
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  std::string m_name;
  int m_fd;
};

// Start-up reads the file once; the shut-down reads it once more (for what
// others changed meanwhile) and replaces it once, bars and settings together.
TEST_F(AppShellTest, ARunReadsTheFileTwiceAndRewritesItOnce) {
  WriteProfile("[Mine]\nkeep=this\n");
  ProfileWatch watch(ProfilePath());
  ASSERT_TRUE(watch.Ok());
  CBeeplineApp& app = Start();
  int opens = 0, renames = 0;
  watch.Take(opens, renames);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(renames, 0);

  Command(*app.Frame(), res::kCmdViewToolBar);
  m_backend.OnMainLoop = [&] { Command(*app.Frame(), res::kCmdExit); };
  app.Run();
  watch.Take(opens, renames);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(renames, 1);
  const profile::IniDocument ini = profile::IniDocument::Parse(ProfileText());
  EXPECT_EQ(ini.ReadString("Mine", "keep", ""), "this");
  EXPECT_EQ(ini.ReadInt("BarSet", "ToolBar", -1), 0);
  EXPECT_EQ(ini.ReadInt("Setting", "CommPort", -1), 0);
}

// The file edited by hand while the program runs: the lines the program
// does not own survive the shut-down write where they stand, and every key
// it owns takes the value of the record, whatever the edit put there.
TEST_F(AppShellTest, AFileEditedDuringTheRunKeepsTheEditsTheProgramDoesNotOwn) {
  WriteProfile("[Setting]\nAlertTime=20\n");
  CBeeplineApp& app = Start();
  app.Settings().OffTime = 5;  // as a confirmed dialog leaves it
  m_backend.OnMainLoop = [&] {
    std::string text = ProfileText();
    text.replace(text.find("AlertTime=20\n"), 13, "AlertTime=30\n; mine\n");
    files::ReplaceFileAtomically(ProfilePath(), text + "[Later]\nk=v\n");
    Command(*app.Frame(), res::kCmdExit);
  };
  app.Run();
  const std::string text = ProfileText();
  EXPECT_TRUE(text.starts_with("[Setting]\nAlertTime=20\n; mine\nCommPort=0\nPhoneType=0\n"))
      << text;
  EXPECT_NE(text.find("\nOffTime=5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[Later]\nk=v\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[BarSet]\nToolBar=1\nStatusBar=1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace beepline

namespace beepline {
namespace {

class FirstRunTest : public test::AppFixture {};

// No settings yet and a port that does not exist: the line's message with
// the line that says where the device is chosen, then SIGTERM, which leaves
// the complete default file behind the [Ports] section.
TEST_F(FirstRunTest, SignalAfterAFailedPortLeavesTheDefaultFile) {
  std::string ports = "[Ports]\n";
  for (int n = 1; n <= 4; ++n) {
    ports += "COM" + std::to_string(n) + "=" + (m_folder / "no-modem").string() + "\n";
  }
  files::ReplaceFileAtomically(ProfilePath(), ports);
  m_backend.ExpectMessage(
      "COMポートがオープンできません\n設定を変更し再起動してください。\n"
      "接続するデバイスは「設定」メニューの「ﾓﾃﾞﾑ/送信の設定」で選べます。",
      window::MessageKind::kExclamation);
  CBeeplineApp& app = Start();
  m_backend.OnMainLoop = [] { window::BeginForcedShutdown(); };
  app.Run();

  profile::IniDocument expected = profile::IniDocument::Parse(ports);
  expected.WriteInt("BarSet", "ToolBar", 1);
  expected.WriteInt("BarSet", "StatusBar", 1);
  Save(DefaultSettings(), expected);
  EXPECT_EQ(ProfileText(), expected.Serialize());
}

}  // namespace
}  // namespace beepline
