// The cost of one keystroke in the message field: the counter (EncodeForCount
// of a 30-byte Tele Message text) and the label and buttons it updates, on
// the Qt backend with real widgets.
#include <benchmark/benchmark.h>

#include "app/qt_startup.h"
#include "application/application.h"
#include "application/main_frame.h"
#include "bench/support/modem_config.h"
#include "composer/composer_form.h"
#include "resources/composer_resources.h"
#include "shared/sjis.h"

int main(int argc, char** argv) {
  beepline::bench::ModemConfig config("bench-keystroke");
  if (!config.Ok()) return 1;
  beepline::QtStartup startup;
  beepline::CBeeplineApp app(
      {beepline::profile::DefaultProfilePath(), config.Folder() / "bell.log"});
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
  return 0;
}
