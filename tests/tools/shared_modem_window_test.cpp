// One modem for the window and the queue, for real: the program's window on
// a real X server (Xvfb), the queue's runner (beepline-send --run-queue) and
// beepline-pager on a real pseudo-terminal. A page queued while the window
// is open and idle is delivered while it stays open, the window's list of
// the queue shows it sent, and a send from the window is delivered after it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "composer/composer_form.h"
#include "queue/folder_store.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "shared/sjis.h"
#include "support/temp_folder.h"
#include "tools/pager_process.h"
#include "tools/sender_process.h"

extern char** environ;

// The message bus library that Qt's X11 platform loads keeps a buffer to
// the end of the process; the leak check of the sanitizers is told so (this
// hook is read only by a build with them).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace beepline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: everything runs under the sanitizers on a machine that may be busy.
constexpr int kPatienceMs = 60'000;

// Xvfb on a display it picks itself, for the life of the object.
class XServer {
 public:
  explicit XServer(const fs::path& folder) {
    const fs::path out = folder / "xvfb.out";
    m_pid = ::fork();
    if (m_pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) ::dup2(fd, 1);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "1", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    // The display's number comes once the server takes clients.
    const auto end = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    std::string text;
    while (!text.ends_with("\n") && Clock::now() < end) {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(out);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (text.ends_with("\n")) m_display = ":" + text.substr(0, text.size() - 1);
  }
  ~XServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// Runs Qt's events until done() holds, up to kPatienceMs.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<queue::JobState> StateOf(const std::string& id) {
  queue::FolderJobStore store(queue::DefaultQueueFolder());
  const std::optional<queue::Job> job = store.Read(id);
  if (!job) return std::nullopt;
  return job->state;
}

// NUMBER, CODE, TEXT and VERDICT of a call line of the pager.
std::vector<std::string> Fields(const std::string& call) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t tab; (tab = call.find('\t', at)) != std::string::npos; at = tab + 1) {
    fields.push_back(call.substr(at, tab - at));
  }
  fields.push_back(call.substr(at));
  if (fields.size() < 7) return fields;
  return {fields[2], fields[4], fields[5], fields[6]};
}

TEST(SharedModemWindow, AQueuedPageGoesOutWhileTheWindowIsOpenAndThenTheWindowsOwnSend) {
  const test::TempFolder folder("shared-modem");
  const fs::path& dir = folder.Path();
  XServer x(dir);
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  const fs::path ini = dir / "config" / "beepline" / "BEEPLINE.INI";
  const fs::path log = dir / "bell.log";
  const fs::path link = dir / "modem";
  fs::create_directories(ini.parent_path());
  std::ofstream(ini) << sjis::FromUtf8(
      test::SenderIni(link.string(), std::string("PhoneType=1\n") + test::kShortWaits, ""));
  test::PagerProcess pager({BEEPLINE_PAGER_EXE, "--no-window", "--link", link.string(),
                            "--ring-time", "0", "--prompt-time", "0"});
  ASSERT_TRUE(pager.Started());
  ASSERT_TRUE(pager.FirstLine(kPatienceMs).starts_with("/dev/pts/"));

  std::unique_ptr<test::Tool> runner;
  std::string id;
  std::vector<std::string> listed;
  std::vector<std::string> calls;
  bool openWhileQueued = false;
  {
    QtStartup startup;
    CBeeplineApp app({ini, log});
    ASSERT_TRUE(app.InitInstance());
    // The information boxes answer themselves, as the user would click OK.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
      }
    });
    closer.start(50);
    QTimer::singleShot(1500, [&] {  // after the form's first clock tick
      // The runner starts after the window's start-up check, as one does
      // that keeps going in the user's session.
      runner = std::make_unique<test::Tool>(
          std::vector<std::string>{"--ini", ini.string(), "--log", log.string(), "--run-queue"});
      test::Tool queued({"--ini", ini.string(), "--log", log.string(), "--queue", "0312345678",
                         sjis::ToUtf8(sjis::FromUtf8("ｵﾊﾖｳ"))});
      EXPECT_EQ(queued.Wait(kPatienceMs), 0) << queued.Err();
      id = queued.Out();
      if (!id.empty() && id.back() == '\n') id.pop_back();
      EXPECT_TRUE(PumpUntil([&] { return StateOf(id) == queue::JobState::kSent; }))
          << runner->ErrNow();
      openWhileQueued = app.View() && app.View()->IsCreated();

      // The list of the queue shows it sent.
      QTimer::singleShot(500, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) return;
        if (auto* rows = top->findChild<QListWidget*>()) {
          for (int i = 0; i < rows->count(); ++i)
            listed.push_back(rows->item(i)->text().toStdString());
        }
        for (QPushButton* button : top->findChildren<QPushButton*>()) {
          if (button->text() == QStringLiteral("閉じる")) button->click();
        }
      });
      app.Frame()->ExecuteCommand(res::kCmdQueueList);

      // The window's own send, once the runner has let the port go.
      CBeeplineView& form = *app.View();
      form.UserSetText(res::kIdcNumber, "0387654321");
      form.UserSetText(res::kIdcMessage, sjis::FromUtf8("ｺﾝﾆﾁﾊ"));
      form.UserClick(res::kIdcSend);  // returns when the send has ended
      app.Frame()->Close();
    });
    app.Run();
  }
  calls = pager.Calls(2, kPatienceMs);
  ASSERT_TRUE(runner);
  ::kill(runner->Pid(), SIGTERM);
  EXPECT_EQ(runner->Wait(kPatienceMs), 0) << runner->Err();

  EXPECT_TRUE(openWhileQueued);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].starts_with("送信済み")) << listed[0];
  EXPECT_NE(listed[0].find("0312345678"), std::string::npos) << listed[0];
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Fields(calls[0]),
            (std::vector<std::string>{"0312345678", "*15618513##", "ｵﾊﾖｳ", "delivered"}));
  EXPECT_EQ(Fields(calls[1])[0], "0387654321");
  EXPECT_EQ(Fields(calls[1]).back(), "delivered");
}

}  // namespace
}  // namespace beepline
