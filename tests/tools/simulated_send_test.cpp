// The whole road: the program on the Qt backend with its real timers (the
// waits shortened through BEEPLINE.INI) sends to beepline-pager, a real
// process on a real pseudo-terminal, and the simulated pager shows what was
// typed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "composer/composer_form.h"
#include "resources/composer_resources.h"
#include "shared/sjis.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;

// No wait here is longer than this; past it the test fails instead of hanging.
constexpr int kPatienceMs = 10'000;

// The lines the simulator prints, read without blocking.
class PagerProcess {
 public:
  explicit PagerProcess(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_out = fds[0];
  }
  ~PagerProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }
  // The "call" lines printed so far, waiting up to timeoutMs for count of them.
  std::vector<std::string> Calls(std::size_t count, int timeoutMs) {
    ReadUntil([&] { return Lines("call\t").size() >= count; }, timeoutMs);
    return Lines("call\t");
  }
  // The first line it printed (the path of its line), waiting up to
  // timeoutMs for it; "" when none came.
  std::string FirstLine(int timeoutMs) {
    ReadUntil([&] { return m_text.find('\n') != std::string::npos; }, timeoutMs);
    const std::size_t eol = m_text.find('\n');
    return eol == std::string::npos ? "" : m_text.substr(0, eol);
  }
  bool Started() const { return m_pid > 0; }

 private:
  void ReadUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) break;
        m_text.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t eol; (eol = m_text.find('\n', at)) != std::string::npos; at = eol + 1) {
      const std::string line = m_text.substr(at, eol - at);
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
};

// NUMBER, CARRIER, CODE, TEXT and VERDICT of a call line.
std::vector<std::string> Fields(const std::string& call) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t tab; (tab = call.find('\t', at)) != std::string::npos; at = tab + 1) {
    fields.push_back(call.substr(at, tab - at));
  }
  fields.push_back(call.substr(at));
  return {fields.begin() + 2, fields.begin() + std::min<std::size_t>(fields.size(), 7)};
}

TEST(SimulatedSend, TheSimulatedPagerShowsWhatWasTyped) {
  const fs::path dir =
      fs::temp_directory_path() / ("beepline_simulated_send_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config" / "beepline");
  const fs::path link = dir / "modem";
  // COM1 is the simulator, the others lead nowhere; the waits are short:
  // dial 3.5 s after the button, codes 1 s later, hang-up at once.
  std::ofstream(dir / "config" / "beepline" / "BEEPLINE.INI")
      << "[Ports]\nCOM1=" << link.string()
      << "\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\nCOM4=/nonexistent/4\n"
         "[Setting]\nPhoneType=1\nAlertTime=1\nOffTime=0\nAlertTime2=1\nOffTime2=0\n"
         "DefaultOffTime=0\n";
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  // The centre answers at once and plays no prompt. Here both programs run
  // on the real clock, so whether the codes come after a prompt would depend
  // on how soon each process gets the processor; the waits are the virtual
  // clock's tests (the send sequence, the simulated line). This one checks
  // what arrives.
  PagerProcess pager({BEEPLINE_PAGER_EXE, "--no-window", "--link", link.string(), "--ring-time",
                      "0", "--prompt-time", "0", "--tele-prefix", "020"});
  ASSERT_TRUE(pager.Started());
  // The link is made before the first line goes out.
  ASSERT_TRUE(pager.FirstLine(kPatienceMs).starts_with("/dev/pts/"));
  ASSERT_TRUE(fs::is_symlink(link));

  {
    QtStartup startup;
    CBeeplineApp app({dir / "config" / "beepline" / "BEEPLINE.INI", dir / "bell.log"});
    ASSERT_TRUE(app.InitInstance());
    // "送信を終了しました。" answers itself, as the user would click OK.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
      }
    });
    closer.start(50);
    QTimer::singleShot(1500, [&app] {  // after the form's first clock tick
      CBeeplineView& form = *app.View();
      form.UserSetText(res::kIdcNumber, "0312345678");
      form.UserSetText(res::kIdcMessage, sjis::FromUtf8("ｵﾊﾖｳ"));
      form.UserClick(res::kIdcSend);  // returns when the send has ended
      // Tele Message: a fixed message, then digits after the terminator.
      form.UserClick(res::kIdcTeleRadio);
      form.UserSetText(res::kIdcNumber, "0201234567");
      form.UserSetText(res::kIdcMessage, sjis::FromUtf8("ｷﾝｷｭｳ;0312345678"));
      form.UserClick(res::kIdcSend);
      app.Frame()->Close();
    });
    app.Run();
  }

  const std::vector<std::string> calls = pager.Calls(2, kPatienceMs);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Fields(calls[0]),
            (std::vector<std::string>{"0312345678", "NTT DoCoMo (guessed from the codes)",
                                      "*15618513##", "ｵﾊﾖｳ", "delivered"}));
  EXPECT_EQ(Fields(calls[1]),
            (std::vector<std::string>{"0201234567", "Tele Message", "*4*401*80312345678#",
                                      "ｷﾝｷｭｳ;0312345678", "delivered"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace beepline
