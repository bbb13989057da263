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
#include "support/temp_folder.h"
#include "tools/pager_process.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;

// No wait here is longer than this; past it the test fails instead of hanging.
constexpr int kPatienceMs = 10'000;

using test::PagerProcess;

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
  const test::TempFolder folder("simulated-send");
  const fs::path& dir = folder.Path();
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
}

}  // namespace
}  // namespace beepline
