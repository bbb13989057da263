/*
 * Decodes pager codes back to text and compares the text, the displayed wording and the reason for
 * a failure. Most tests walk a table of cases: SettingsFor and PagerFor turn a case's Env into the
 * settings and the pager profile, and DecodePagerCode takes both with the code. Readable codes
 * come first, then broken ones, then codes that several texts share, followed by tests that change
 * the settings by hand. The last test runs random input through the round-trip check, which covers
 * combinations the tables do not list.
 */
#include "encoding/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder_round_trip.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using test::Sj;
using test::U8;

// The settings a case changes; the rest are the program's defaults.
struct Env {
  // With 0 an NTT code has to open with "*", as in "*1112##"; with 1 the same message is "1112##".
  std::int16_t nttFirstSet = 0;
  std::int16_t region = 0;  // TeleMsgNo; the commands stay the defaults
  // The group decides what a fixed-message number means: 30 is ｻｷﾆｲｸ for illustration, while
  // business has that text at 33.
  NttPagerGroup group = NttPagerGroup::kBusiness;
  TeleDisplayMode mode = TeleDisplayMode::kNormal;
};

// The case tables are written with these command strings. In "*4*401*2*21112#", "*4*4" introduces
// fixed message 01, "*2*2" introduces the characters 11 and 12, and "#" ends the code. Changing a
// string here makes those codes unreadable or gives them another meaning.
AppSettings SettingsFor(const Env& env) {
  AppSettings s;
  s.NttFirstSet = env.nttFirstSet;
  s.TeleMsgNo = env.region;
  s.TeleMsgFreeWord = "*2*2";
  s.TeleMsgTeikei = "*4*4";
  s.TeleMsgMsgEnd = "#";
  s.TeleMsgFreeEnd = "*8";
  return s;
}

// Only the group and the mode are taken from env. The region and nttFirstSet reach the decoder
// through the settings, so a case that needs them must pass the same env to SettingsFor.
PagerProfile PagerFor(Carrier carrier, const Env& env, CodeReading reading) {
  return {carrier, env.group, env.mode, reading};
}

constexpr Carrier kNtt = Carrier::kNttDocomo;
constexpr Carrier kTele = Carrier::kTeleMessage;

struct Readable {
  Carrier carrier;
  // Nonzero when the code is to be read as digits, zero when it is to be read as free words.
  int numeric;
  const char* code;
  Env env;
  const char* text;  // UTF-8
};

// The encoder's worked examples, and a few of its edge cases, read back.
TEST(Decoder, ReadsTheCodesOfTheEncoder) {
  // For example, "**0518521223##" is the start "*", the command "*05" with message 18 (ｶｲｼｬ), the
  // characters 52, 12 and 23 (ﾆｲｸ) and the end "##". In the numeric "*03*21234##", "*2" stands for
  // the hyphen.
  const Readable cases[] = {
      {kNtt, 0, "*1112##", {}, "ｱｲ"},
      {kNtt, 0, "1112##", {.nttFirstSet = 1}, "ｱｲ"},
      {kNtt, 0, "**0510##", {}, "TELｸﾀﾞｻｲ"},
      {kNtt, 0, "**0518521223##", {}, "ｶｲｼｬﾆｲｸ"},
      {kNtt, 0, "*1112324493##", {}, "ｱｲｼﾃﾙ"},
      {kNtt, 0, "**0532##", {.group = NttPagerGroup::kPersonal}, "ｱｲｼﾃﾙ"},
      {kNtt, 0, "**0530##", {.group = NttPagerGroup::kIllustration}, "ｻｷﾆｲｸ"},
      {kNtt, 0, "**0533##", {}, "ｻｷﾆｲｸ"},
      {kNtt, 1, "*03*21234##", {}, "03-1234"},
      {kNtt, 1, "**05315##", {.group = NttPagerGroup::kPersonal}, "ｱｼﾀ5"},
      {kNtt, 0, "**0545##", {}, "ﾕｰｻﾞｰﾃｲｷﾞ45"},
      {kNtt, 0, "*##", {}, ""},
      {kTele, 0, "*2*21112#", {}, "ｱｲ"},
      {kTele, 0, "*4*401#", {}, "ｷﾝｷｭｳ"},
      {kTele, 0, "*4*401*2*21112#", {}, "ｷﾝｷｭｳｱｲ"},
      {kTele, 0, "*2*244040301*80123#", {}, "ﾃﾞﾝﾜ;0123"},
      {kTele, 0, "*4*425*4*430#", {}, "ｷﾃﾈ?"},
      {kTele, 0, "*4*425*2*267#", {}, "ｷﾃﾈ?"},
      {kTele, 0, "*4*431#", {}, "ｼﾞｻｸ31"},
      {kTele, 0, "*2*2320431239896#", {.mode = TeleDisplayMode::kExpanded}, "ｼﾞｻｸ31"},
      {kTele, 1, "03*21234#", {}, "03-1234"},
      {kTele, 1, "12*34**5#", {.region = 2}, "12-34 5"},
      {kTele, 0, "*4*423#", {.region = 2}, "ｱｲﾀｲ!"},
      {kTele, 0, "*4*449*2*268#", {.region = 2, .mode = TeleDisplayMode::kExpanded}, "ｱｲﾀｲ!"},
      {kTele, 0, "*4*424#", {.region = 1}, "ﾏｯﾃｲﾏｽ"},
      {kTele, 0, "*8123#", {}, ";123"},
      {kTele, 0, "*2*29697*83#", {}, "12;3"},
      {kTele, 1, "*51#", {}, "U1"},
      {kTele, 0, "#", {}, ""},
  };
  for (const Readable& c : cases) {
    SCOPED_TRACE(c.code);
    const AppSettings settings = SettingsFor(c.env);
    // Each code is read twice, once with its own reading and once with kAuto, and both must agree.
    // A code that kAuto reads differently does not belong in this table.
    for (const CodeReading reading :
         {c.numeric ? CodeReading::kNumeric : CodeReading::kFreeWord, CodeReading::kAuto}) {
      const DecodedMessage m =
          DecodePagerCode(c.code, PagerFor(c.carrier, c.env, reading), settings);
      EXPECT_TRUE(m.readable) << m.reason;
      EXPECT_EQ(U8(m.text), c.text);
      // No user wording is set in these cases, so the displayed text is the same as the decoded
      // one.
      EXPECT_EQ(m.display, m.text);
    }
  }
}

struct Unreadable {
  Carrier carrier;
  const char* code;
  Env env;
  // What was decoded before the error is kept: "*111##" still gives ｱ from 11, and the single 1
  // left over is the error.
  const char* read;    // the text as far as it could be read, UTF-8
  const char* reason;  // a part of the reason
};

TEST(Decoder, NamesWhyACodeCannotBeRead) {
  // A missing start or end command leaves the text empty even where the digits are good, as in
  // "*1112". Errors further inside the code keep the characters before them.
  const Unreadable cases[] = {
      {kNtt, "1112##", {}, "", "missing start command"},
      {kNtt, "*1112", {}, "", "missing end command \"##\""},
      {kNtt, "*111##", {}, "ｱ", "odd digit"},
      {kNtt, "*11#2##", {}, "ｱ", "unexpected '#'"},
      {kNtt, "**0590##", {}, "", "fixed-message code 90 is not one of group 1"},
      {kNtt, "*11*05##", {}, "ｱ", "without its two digits"},
      {kTele, "*2*21112", {}, "", "missing end command \"#\""},
      {kTele, "1112#", {}, "", "without the free-word command"},
      {kTele, "*2*21189#", {}, "ｱ", "free-word code 89 holds no character"},
      {kTele, "*4*499#", {}, "", "fixed-message code 99 is not used in display mode normal"},
      {kTele, "*4*401*2*2#", {}, "ｷﾝｷｭｳ", "free-word command \"*2*2\" without characters"},
      {kTele, "*2*211*80*9#", {}, "ｱ;0", "no numeric character"},
  };
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.code);
    const DecodedMessage m = DecodePagerCode(
        c.code, PagerFor(c.carrier, c.env, CodeReading::kFreeWord), SettingsFor(c.env));
    EXPECT_FALSE(m.readable);
    EXPECT_EQ(U8(m.text), c.read);
    // Only a part of the reason is compared, so its wording around that part may change without
    // breaking the test.
    EXPECT_NE(m.reason.find(c.reason), std::string::npos) << m.reason;
  }
}

// These texts do not survive a round trip: two texts give one code, and the decoder can return
// only one of them.
struct Shared {
  Carrier carrier;
  CodeReading reading;
  const char* code;
  Env env;
  // Used only in the failure message; the test does not encode it.
  const char* sent;  // one of the texts that give code
  const char* read;  // what the decoder gives for it
};

// The texts that share a code with another text, as the decoder's table
// lists them.
TEST(Decoder, GivesTheFirstTextOfASharedCode) {
  // Small kana share the codes of the large ones, so ｷｬｯﾁ and ｷﾔﾂﾁ are both 22, 81, 43, 42, and
  // the large ones are returned. In the last case 1112 could be digits or ｱｲ, and kAuto settles on
  // the characters.
  const Shared cases[] = {
      {kNtt, CodeReading::kFreeWord, "*22814342##", {}, "ｷｬｯﾁ", "ｷﾔﾂﾁ"},
      {kNtt, CodeReading::kFreeWord, "*1107##", {}, "ｱｰ", "ｱ-"},
      {kTele, CodeReading::kFreeWord, "*2*21169#", {}, "ｱｰ", "ｱ-"},
      {kNtt,
       CodeReading::kFreeWord,
       "**0530##",
       {.group = NttPagerGroup::kNoGroup},
       "ﾕｰｻﾞｰﾃｲｷﾞ30",
       "(^_^)"},
      {kTele, CodeReading::kNumeric, "*4*413#", {}, "[[13", "ｵｸﾚﾏｽ"},
      {kTele, CodeReading::kNumeric, "***#", {.region = 2}, "- ", " -"},
      {kNtt, CodeReading::kAuto, "*1112##", {}, "1112", "ｱｲ"},
  };
  for (const Shared& c : cases) {
    SCOPED_TRACE(c.code);
    const DecodedMessage m =
        DecodePagerCode(c.code, PagerFor(c.carrier, c.env, c.reading), SettingsFor(c.env));
    EXPECT_TRUE(m.readable) << m.reason;
    EXPECT_EQ(U8(m.text), c.read) << "sent as " << c.sent;
  }
}

// Kansai's presets: "**9" before free words, "**1" before fixed messages.
TEST(Decoder, ReadsTheRegionsCommands) {
  AppSettings settings = SettingsFor({.region = 2});
  settings.TeleMsgFreeWord = "**9";
  settings.TeleMsgTeikei = "**1";
  // The code splits into "**1" with message 23 (ｱｲﾀｲ!), "**9" with 11 and 12 (ｱｲ), "*8" for the
  // semicolon, the digit 1, "**" for a space, and the digit 5. The space begins like both
  // commands, so the character after it tells them apart. The default Env is enough for the
  // profile because the region is in the settings.
  const DecodedMessage m =
      DecodePagerCode("**123**91112*81**5#", PagerFor(kTele, {}, CodeReading::kFreeWord), settings);
  EXPECT_TRUE(m.readable) << m.reason;
  EXPECT_EQ(U8(m.text), "ｱｲﾀｲ!ｱｲ;1 5");
}

TEST(Decoder, ShowsTheUsersWordingOfAUserSlot) {
  AppSettings settings = SettingsFor({});
  // One entry for each slot from 30 to 69, so slot 45 is at index 15. The other carrier's list
  // below has 70 entries from slot 31, so index 0 is slot 31. An empty entry means the slot has no
  // wording.
  settings.AddMsgListNtt.assign(40, "");
  settings.AddMsgListNtt[45 - 30] = Sj("ｶｲｷﾞﾁｭｳ");
  settings.AddMsgListTele.assign(70, "");
  settings.AddMsgListTele[0] = Sj("ｽｸﾞｲｸ");
  const DecodedMessage ntt =
      DecodePagerCode("**054511##", PagerFor(kNtt, {}, CodeReading::kFreeWord), settings);
  // The text keeps the placeholder, and only the display gets the user's wording; the ｱ from code
  // 11 follows in both.
  EXPECT_EQ(U8(ntt.text), "ﾕｰｻﾞｰﾃｲｷﾞ45ｱ");
  EXPECT_EQ(U8(ntt.display), "ｶｲｷﾞﾁｭｳｱ");
  const DecodedMessage tele =
      DecodePagerCode("*4*431*4*432#", PagerFor(kTele, {}, CodeReading::kFreeWord), settings);
  EXPECT_EQ(U8(tele.text), "ｼﾞｻｸ31ｼﾞｻｸ32");
  EXPECT_EQ(U8(tele.display), "ｽｸﾞｲｸｼﾞｻｸ32");  // slot 32 has no wording
}

// In region 3 the fixed messages from 21 on come from the settings: 21 is the first phrase and 22
// the second. With two phrases stored, 23 has nothing to refer to and is unreadable.
TEST(Decoder, ReadsTheCustomPhrasesOfRegionOther) {
  AppSettings settings = SettingsFor({.region = 3});
  settings.ExpansionSetting = 1;
  settings.Sentence = {Sj("ﾃｽﾄ"), Sj("ABCDE")};
  // The length cuts the phrase: ABCDE with length 2 is read as AB, while 3 covers the whole of
  // ﾃｽﾄ.
  settings.SentenceLength = {3, 2};  // each phrase counts over its stored length
  const DecodedMessage m =
      DecodePagerCode("*4*421*4*422#", PagerFor(kTele, {}, CodeReading::kFreeWord), settings);
  EXPECT_EQ(U8(m.text), "ﾃｽﾄAB");
  EXPECT_FALSE(
      DecodePagerCode("*4*423#", PagerFor(kTele, {}, CodeReading::kFreeWord), settings).readable);
}

// The round trip over many random messages and settings: the same check
// that the fuzz target runs.
TEST(Decoder, GivesBackEveryTextTheEncoderAccepts) {
  // The fixed seed gives the same inputs on every run, so a failure reported for input n can be
  // repeated.
  std::mt19937 random(12);
  std::vector<std::uint8_t> input(40);
  for (int n = 0; n < 20000; ++n) {
    // The buffer is refilled completely each round; the cast keeps the low eight bits of each
    // random number.
    for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(random());
    const std::string failure = fuzz::CheckDecoderRoundTrip(input.data(), input.size());
    // An empty string means the round trip held. The assertion stops at the first failure, so one
    // fault does not print thousands of messages.
    ASSERT_EQ(failure, "") << "input " << n;
  }
}

}  // namespace
}  // namespace beepline
