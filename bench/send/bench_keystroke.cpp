// The cost of one keystroke in the message field: the counter (EncodeForCount
// of a 30-byte Tele Message text) and the label and buttons it updates, on
// the Qt backend with real widgets.
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "composer/composer_form.h"
#include "core/application.h"
#include "core/main_frame.h"
#include "platform/qt/qt_backend.h"
#include "resources/ids.h"
#include "resources/images/images.h"
#include "shared/sjis.h"

int main(int argc, char** argv) {
  int master = -1, slave = -1;
  char slaveName[256] = {};
  if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) return 1;
  const auto config =
      std::filesystem::temp_directory_path() / ("beepline-bench-key-" + std::to_string(getpid()));
  std::filesystem::create_directories(config / "beepline");
  std::ofstream(config / "beepline" / "BEEPLINE.INI") << "[Ports]\nCOM1=" << slaveName << "\n";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  int qtArgc = 1;
  char name[] = "beepline";
  char* qtArgv[] = {name, nullptr};
  QApplication qtApp(qtArgc, qtArgv);
  beepline::qt::QtBackend backend;
  beepline::window::SetBackend(&backend);
  beepline::resources::RegisterImages();
  beepline::CBeeplineApp app({beepline::profile::DefaultProfilePath(), config / "bell.log"});
  if (!app.InitInstance()) return 1;
  beepline::CBeeplineView& form = *app.View();
  form.UserClick(beepline::res::kIdcTeleRadio);
  form.UserSetText(beepline::res::kIdcNumber, "0312345678");

  // A 30-byte Tele Message text (count 28 of 30), and the same less its
  // last character: every iteration is one keystroke that adds or deletes.
  const std::string full = beepline::sjis::FromUtf8("ｷﾝｷｭｳｼﾞｻｸ31ｱﾘｶﾞﾄｳTELｾﾖﾖﾔｸOKｱｲｳ");
  const std::string shorter = full.substr(0, full.size() - 1);
  benchmark::RegisterBenchmark("Keystroke/UpdateCounter/Tele30", [&](benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
      form.UserSetText(beepline::res::kIdcMessage, flip ? shorter : full);
      flip = !flip;
    }
    state.SetLabel(form.GetText(beepline::res::kIdcCounter));
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app.Frame()->Close();
  std::filesystem::remove_all(config);
  return 0;
}
