// The counter runs the encoder at every keystroke: EncodeForCount on the
// longest texts the carriers allow.
#include <benchmark/benchmark.h>

#include <string>

#include "encoding/encoder.h"
#include "session/app_settings.h"
#include "shared/send_context.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

// The over-limit message, unseen.
class SilentReporter : public OverLimitReporter {
 public:
  void ReportOverLimit(std::string_view) override {}
};

AppSettings DefaultPagerSettings() {
  AppSettings s;
  s.TeleMsgFreeWord = "*2*2";
  s.TeleMsgTeikei = "*4*4";
  s.TeleMsgMsgEnd = "#";
  s.TeleMsgFreeEnd = "*8";
  return s;
}

void EncodeForCount(benchmark::State& state, Carrier carrier, const char* utf8, int expected) {
  const AppSettings settings = DefaultPagerSettings();
  SendContext send;
  send.MessageText = sjis::FromUtf8(utf8);
  send.Carrier = carrier;
  send.NttGroup = NttPagerGroup::kBusiness;
  send.TeleMode = TeleDisplayMode::kNormal;
  SilentReporter reporter;
  PagerEncoder encoder(settings, send, reporter);
  if (encoder.EncodeForCount(send.MessageText, carrier, 0) != expected) {
    state.SkipWithError("the text does not count as expected");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(encoder.EncodeForCount(send.MessageText, carrier, 0));
    benchmark::DoNotOptimize(send.CodeString.data());
  }
  state.SetLabel(std::to_string(send.MessageText.size()) + " bytes, count " +
                 std::to_string(expected));
}

// 30 bytes: fixed messages, a user slot, a regional phrase and free words.
void BM_Tele30Bytes(benchmark::State& state) {
  EncodeForCount(state, Carrier::kTeleMessage, "ｷﾝｷｭｳｼﾞｻｸ31ｱﾘｶﾞﾄｳTELｾﾖﾖﾔｸOKｱｲｳ", 28);
}
// 30 bytes that all begin fixed-message candidates (70 user slots start with
// "ｼ"), so every position searches the most rows; over the limit.
void BM_Tele30BytesWorstCase(benchmark::State& state) {
  EncodeForCount(state, Carrier::kTeleMessage, "ｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼｼ", -1);
}
// Count 24, the NTT DoCoMo limit: fixed messages and free words.
void BM_Ntt24Count(benchmark::State& state) {
  EncodeForCount(state, Carrier::kNttDocomo, "ｼﾞﾀｸﾆTELｸﾀﾞｻｲ!ｺﾞﾒﾝﾅｻｲﾏｯﾃﾃ!ﾊﾔ", 24);
}
// Count 24 in free words only: twelve searches of the NTT table.
void BM_Ntt24CountFreeWords(benchmark::State& state) {
  EncodeForCount(state, Carrier::kNttDocomo, "ﾃﾞﾝﾜｸﾀﾞｻｲﾈ!!", 24);
}

BENCHMARK(BM_Tele30Bytes);
BENCHMARK(BM_Tele30BytesWorstCase);
BENCHMARK(BM_Ntt24Count);
BENCHMARK(BM_Ntt24CountFreeWords);

}  // namespace
}  // namespace beepline

BENCHMARK_MAIN();
