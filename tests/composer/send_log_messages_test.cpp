#include "composer/send_log_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "resources/composer_resources.h"
#include "support/fake_opener.h"
#include "support/files.h"
#include "support/send_log_lines.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;
using window::MessageKind;

constexpr const char* kCannotOpen =
    "ＬＯＧファイルをオープンできません。\n新しいＬＯＧファイルを作成します。";
constexpr const char* kNotWritten = "ＬＯＧファイルに書き込めませんでした。";
constexpr const char* kTooLarge = "ＬＯＧファイルのサイズが大きくなりました。\n整理して下さい。";
constexpr const char* kEditorNotFound = "ファイルが見つかりませんでした。";

using test::ReadFile;

// A window over which the log is opened; its timer drives the watch, as the
// form's does.
constexpr window::DialogTemplate kOwnerTemplate{
    1, window::WindowKind::kPopup, "owner", 40, 20, "System", 10, {}};
class Owner : public window::Window {
 public:
  Owner() : Window(kOwnerTemplate) {}
  void OnTimer(int id) override {
    if (id == res::kTimerViewers) viewers.OnTimer();
  }
  ViewerWatch viewers{*this};
};

class SendLogMessagesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }

  SendLogMessagesTest() : m_log(m_folder / "bell.log", m_pending) { m_owner.Create(); }
  ~SendLogMessagesTest() override { m_owner.Destroy(); }

  // Runs the owner's timers until the viewer's opener has decided. The
  // opener is a real process, so real time passes too.
  void WaitForTheViewer() {
    for (int i = 0; i < 1000 && m_owner.viewers.Watching(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      m_backend.Advance(100);
    }
    EXPECT_FALSE(m_owner.viewers.Watching());
  }

  void AppendSend(const std::string& number, const std::string& code) {
    m_log.Append({RecipientColumn(number, std::nullopt, 0), "NTT  ", test::Sj("ｱｲｳ"), code});
  }

  headless::HeadlessBackend m_backend{test::kLogStart};
  test::TempFolder m_folder{"log-messages"};
  std::string m_editExeFile;
  std::vector<std::string> m_pending;
  SendLog m_log;
  Owner m_owner;
};

TEST_F(SendLogMessagesTest, EachProblemShowsItsExclamationBox) {
  const struct {
    LogProblem problem;
    const char* text;
  } cases[] = {
      {LogProblem::kCannotOpen, kCannotOpen},
      {LogProblem::kNotWritten, kNotWritten},
      {LogProblem::kTooLarge, kTooLarge},
  };
  LogMessageBoxes messages(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    m_backend.ExpectMessage(c.text, MessageKind::kExclamation);
    messages.ReportLogProblem(c.problem);
    m_backend.VerifyExpectationsMet();
  }
}

TEST_F(SendLogMessagesTest, OpenLogFlushesThenStartsTheEditorOnTheSameFile) {
  // A stand-in editor that notes its arguments and what the file held.
  const fs::path editor = m_folder / "editor";
  const fs::path seen = m_folder / "seen";
  std::ofstream(editor) << "#!/bin/sh\n{ printf '%s|%s\\n' \"$#\" \"$1\"; cat \"$1\"; } > "
                        << (m_folder / "seen.tmp").string() << "\nmv "
                        << (m_folder / "seen.tmp").string() << ' ' << seen.string() << '\n';
  fs::permissions(editor, fs::perms::owner_all);
  m_editExeFile = editor.string();
  AppendSend("0312345678", "*11##");
  AppendSend("0312345678", "*12##");

  EXPECT_EQ(OpenLogInEditor(m_log, m_editExeFile, m_owner.viewers, nullptr), 0);

  std::string shown;
  // The editor runs on its own: up to 10 s, however loaded the machine.
  for (int i = 0; i < 1000 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  shown = ReadFile(seen);
  const std::string file = ReadFile(m_log.Path());
  EXPECT_EQ(shown, "1|" + fs::absolute(m_log.Path()).string() + "\n" + file);
  EXPECT_EQ(file, test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine12);
  EXPECT_TRUE(m_pending.empty());

  // A third send waits for the next flush.
  AppendSend("0312345678", "*13##");
  EXPECT_EQ(ReadFile(m_log.Path()), file);
  EXPECT_EQ(m_pending.size(), 1u);
}

TEST_F(SendLogMessagesTest, AnEditorThatCannotBeStartedIsReportedAfterTheFlush) {
  for (const char* editor : {"/nonexistent/beepline-editor", "", "no-such-editor-beepline"}) {
    SCOPED_TRACE(editor);
    m_editExeFile = editor;
    AppendSend("0312345678", "*11##");
    m_backend.ExpectMessage(kEditorNotFound, MessageKind::kExclamation);
    EXPECT_EQ(OpenLogInEditor(m_log, m_editExeFile, m_owner.viewers, nullptr), -1);
    m_backend.VerifyExpectationsMet();
    EXPECT_TRUE(m_pending.empty());
  }
  EXPECT_EQ(ReadFile(m_log.Path()),
            test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine11 + test::kLogLine11);
}

// The default setting: the desktop's viewer gets a read-only UTF-8 copy in
// the private runtime folder, the log keeps its CP932 bytes, and a viewer
// that opens it says nothing more.
TEST_F(SendLogMessagesTest, TheDesktopsViewerGetsAReadableCopyOfTheLog) {
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (m_folder / "run").string());
  fs::create_directories(m_folder / "run");
  for (const char* setting : {"NOTEPAD.EXE", "notepad.exe"}) {
    SCOPED_TRACE(setting);
    test::FakeOpener opener(m_folder / setting, 0);
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(OpenLogInEditor(m_log, setting, m_owner.viewers, &m_owner), 0);
    const fs::path copy = m_folder / "run/beepline/bell.log";
    EXPECT_EQ(opener.Seen(), "1|" + copy.string());
    WaitForTheViewer();
    EXPECT_EQ(ReadFile(copy), test::U8(ReadFile(m_log.Path())));
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read);
  }
  EXPECT_EQ(ReadFile(m_log.Path()),
            test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine11);
}

// Nothing to show it with: a box names the log, whether the opener is
// missing altogether (at once) or finds no program (once it gives up).
TEST_F(SendLogMessagesTest, WithoutAViewerABoxNamesTheLog) {
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (m_folder / "run").string());
  fs::create_directories(m_folder / "run");
  const std::string message =
      "ログを表示できるプログラムが見つかりませんでした。\n" + m_log.Path().string();
  {
    test::FakeOpener none(m_folder / "none", 0, /*installed=*/false);
    m_backend.ExpectMessage(message, MessageKind::kExclamation);
    EXPECT_EQ(OpenLogInEditor(m_log, "NOTEPAD.EXE", m_owner.viewers, &m_owner), -1);
    m_backend.VerifyExpectationsMet();
  }
  {
    test::FakeOpener opener(m_folder / "no-method", test::kNoMethodAvailable);
    EXPECT_EQ(OpenLogInEditor(m_log, "NOTEPAD.EXE", m_owner.viewers, &m_owner), 0);
    EXPECT_EQ(opener.Seen(), "1|" + (m_folder / "run/beepline/bell.log").string());
    m_backend.ExpectMessage(message, MessageKind::kExclamation);
    WaitForTheViewer();
    m_backend.VerifyExpectationsMet();
  }
  EXPECT_FALSE(m_backend.HasTimer(m_owner, res::kTimerViewers));
}

}  // namespace
}  // namespace beepline
