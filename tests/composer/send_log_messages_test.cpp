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

  SendLogMessagesTest()
      : folder_(fs::temp_directory_path() /
                ("beepline-log-messages-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())),
        log_(folder_ / "bell.log", pending_) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    owner_.Create();
  }
  ~SendLogMessagesTest() override {
    owner_.Destroy();
    fs::remove_all(folder_);
  }

  // Runs the owner's timers until the viewer's opener has decided. The
  // opener is a real process, so real time passes too.
  void WaitForTheViewer() {
    for (int i = 0; i < 1000 && owner_.viewers.Watching(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      backend_.Advance(100);
    }
    EXPECT_FALSE(owner_.viewers.Watching());
  }

  void AppendSend(const std::string& number, const std::string& code) {
    log_.Append({RecipientColumn(number, std::nullopt, 0), "NTT  ", test::Sj("ｱｲｳ"), code});
  }

  headless::HeadlessBackend backend_{test::kLogStart};
  fs::path folder_;
  std::string editExeFile_;
  std::vector<std::string> pending_;
  SendLog log_;
  Owner owner_;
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
    backend_.ExpectMessage(c.text, MessageKind::kExclamation);
    messages.ReportLogProblem(c.problem);
    backend_.VerifyExpectationsMet();
  }
}

TEST_F(SendLogMessagesTest, OpenLogFlushesThenStartsTheEditorOnTheSameFile) {
  // A stand-in editor that notes its arguments and what the file held.
  const fs::path editor = folder_ / "editor";
  const fs::path seen = folder_ / "seen";
  std::ofstream(editor) << "#!/bin/sh\n{ printf '%s|%s\\n' \"$#\" \"$1\"; cat \"$1\"; } > "
                        << (folder_ / "seen.tmp").string() << "\nmv "
                        << (folder_ / "seen.tmp").string() << ' ' << seen.string() << '\n';
  fs::permissions(editor, fs::perms::owner_all);
  editExeFile_ = editor.string();
  AppendSend("0312345678", "*11##");
  AppendSend("0312345678", "*12##");

  EXPECT_EQ(OpenLogInEditor(log_, editExeFile_, owner_.viewers, nullptr), 0);

  std::string shown;
  // The editor runs on its own: up to 10 s, however loaded the machine.
  for (int i = 0; i < 1000 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  shown = ReadFile(seen);
  const std::string file = ReadFile(log_.Path());
  EXPECT_EQ(shown, "1|" + fs::absolute(log_.Path()).string() + "\n" + file);
  EXPECT_EQ(file, test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine12);
  EXPECT_TRUE(pending_.empty());

  // A third send waits for the next flush.
  AppendSend("0312345678", "*13##");
  EXPECT_EQ(ReadFile(log_.Path()), file);
  EXPECT_EQ(pending_.size(), 1u);
}

TEST_F(SendLogMessagesTest, AnEditorThatCannotBeStartedIsReportedAfterTheFlush) {
  for (const char* editor : {"/nonexistent/beepline-editor", "", "no-such-editor-beepline"}) {
    SCOPED_TRACE(editor);
    editExeFile_ = editor;
    AppendSend("0312345678", "*11##");
    backend_.ExpectMessage(kEditorNotFound, MessageKind::kExclamation);
    EXPECT_EQ(OpenLogInEditor(log_, editExeFile_, owner_.viewers, nullptr), -1);
    backend_.VerifyExpectationsMet();
    EXPECT_TRUE(pending_.empty());
  }
  EXPECT_EQ(ReadFile(log_.Path()),
            test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine11 + test::kLogLine11);
}

// The default setting: the desktop's viewer gets a read-only UTF-8 copy in
// the private runtime folder, the log keeps its CP932 bytes, and a viewer
// that opens it says nothing more.
TEST_F(SendLogMessagesTest, TheDesktopsViewerGetsAReadableCopyOfTheLog) {
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (folder_ / "run").string());
  fs::create_directories(folder_ / "run");
  for (const char* setting : {"NOTEPAD.EXE", "notepad.exe"}) {
    SCOPED_TRACE(setting);
    test::FakeOpener opener(folder_ / setting, 0);
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(OpenLogInEditor(log_, setting, owner_.viewers, &owner_), 0);
    const fs::path copy = folder_ / "run/beepline/bell.log";
    EXPECT_EQ(opener.Seen(), "1|" + copy.string());
    WaitForTheViewer();
    EXPECT_EQ(ReadFile(copy), test::U8(ReadFile(log_.Path())));
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read);
  }
  EXPECT_EQ(ReadFile(log_.Path()),
            test::kLogHeader + std::string(test::kLogLine11) + test::kLogLine11);
}

// Nothing to show it with: a box names the log, whether the opener is
// missing altogether (at once) or finds no program (once it gives up).
TEST_F(SendLogMessagesTest, WithoutAViewerABoxNamesTheLog) {
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (folder_ / "run").string());
  fs::create_directories(folder_ / "run");
  const std::string message =
      "ログを表示できるプログラムが見つかりませんでした。\n" + log_.Path().string();
  {
    test::FakeOpener none(folder_ / "none", 0, /*installed=*/false);
    backend_.ExpectMessage(message, MessageKind::kExclamation);
    EXPECT_EQ(OpenLogInEditor(log_, "NOTEPAD.EXE", owner_.viewers, &owner_), -1);
    backend_.VerifyExpectationsMet();
  }
  {
    test::FakeOpener opener(folder_ / "no-method", test::kNoMethodAvailable);
    EXPECT_EQ(OpenLogInEditor(log_, "NOTEPAD.EXE", owner_.viewers, &owner_), 0);
    EXPECT_EQ(opener.Seen(), "1|" + (folder_ / "run/beepline/bell.log").string());
    backend_.ExpectMessage(message, MessageKind::kExclamation);
    WaitForTheViewer();
    backend_.VerifyExpectationsMet();
  }
  EXPECT_FALSE(backend_.HasTimer(owner_, res::kTimerViewers));
}

}  // namespace
}  // namespace beepline
