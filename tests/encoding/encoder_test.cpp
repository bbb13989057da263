/*
 * Checks how the pager encoder turns a CP932 message into the dial codes of the two carriers, NTT
 * DoCoMo and Tele Message. Most tests are tables: Env holds the settings of a row, Encode runs
 * both operations on one message, and Check compares the code strings, the digit count, the
 * rejected byte and the dial. Other tests call the encoder directly to cover the length limits,
 * the custom phrases, the counting rule for Kansai and each single byte value. Results come back
 * through the SendContext that the encoder works on, so a string has to be copied or checked
 * before the next call replaces it.
 */
#include "encoding/encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_text.h"

namespace beepline {
namespace {

// Counts the over-limit messages a test expects; one that nobody expected,
// or with another text, fails the test.
class ExpectingOverLimit : public OverLimitReporter {
 public:
  void Expect(int count) { m_expected += count; }
  void ReportOverLimit(std::string_view message) override {
    EXPECT_EQ(test::U8(std::string(message)), "文字数がオーバーしています。");
    // Returning here keeps the count from going below zero, where it would swallow a later
    // expectation.
    if (m_expected == 0) {
      ADD_FAILURE() << "unexpected over-limit message";
      return;
    }
    --m_expected;
  }
  void VerifyExpectationsMet() {
    EXPECT_EQ(m_expected, 0) << "over-limit message(s) not reported";
    // The reporter is shared by all tests; without the reset one missed message would also fail
    // the cases after it.
    m_expected = 0;
  }

 private:
  int m_expected = 0;
};
ExpectingOverLimit gOverLimitBox;

using test::Sj;
using test::U8;

// The settings a case changes; everything else is the program's defaults.
struct Env {
  std::int16_t nttFirstSet = 0;
  // 0 is Tokyo, 1 Chubu, 2 Kansai and 3 other. Region 3 searches the Tokyo list unless expansion
  // is 1, which puts the phrases of sentence in its place.
  std::int16_t region = 0;    // TeleMsgNo
  // 1 spells "?" as a free word instead of sending phrase 30. In numeric mode Tokyo still sends
  // the phrase, while Kansai refuses the character.
  std::int16_t question = 0;  // TeleMsgMsgQuestion
  NttPagerGroup group = NttPagerGroup::kBusiness;
  TeleDisplayMode mode = TeleDisplayMode::kNormal;
  std::int16_t expansion = 0;
  std::vector<std::string> sentence{};  // UTF-8; empty means the built-in phrases
};

// The four commands are the same for every region, so expected strings for Kansai also open with
// "*2*2" and "*4*4" and not with the commands the settings dialog would store. The region changes
// only the phrase list and the numeric rules.
AppSettings SettingsFor(const Env& env) {
  AppSettings s;
  s.NttFirstSet = env.nttFirstSet;
  s.TeleMsgNo = env.region;
  s.TeleMsgMsgQuestion = env.question;
  s.TeleMsgFreeWord = "*2*2";
  s.TeleMsgTeikei = "*4*4";
  s.TeleMsgMsgEnd = "#";
  s.TeleMsgFreeEnd = "*8";
  s.ExpansionSetting = env.expansion;
  std::vector<std::string> phrases = env.sentence;
  if (phrases.empty()) {
    phrases = {"ｶｲｼｬﾆTEL", "ﾙｽﾃﾞﾝﾜ", "ｼﾞﾀｸﾆTEL", "ｲﾂﾓﾄｵﾘ", "ｷﾃﾈ",
               "ｺﾞﾒﾝﾈ",    "ﾖﾃｲ",    "ｱﾘｶﾞﾄｳ",   "ｵﾂｶﾚｻﾏ", "?"};
  }
  for (const std::string& phrase : phrases) {
    s.Sentence.push_back(Sj(phrase));
    // The length is taken after the conversion, in CP932 bytes. It must stay in step with the
    // phrase, as the encoder compares over this length.
    s.SentenceLength.push_back(static_cast<std::int16_t>(s.Sentence.back().size()));
  }
  return s;
}

// Records every dial; answers with result.
class RecordingDialer : public Dialer {
 public:
  // Holds copies, because the views passed to Dial may not outlive the call.
  struct Call {
    std::string pagerNumber;
    std::string codeString;
    Carrier carrier;
  };
  std::int16_t result = 0;
  std::vector<Call> calls;

  std::int16_t Dial(std::string_view pagerNumber, std::string_view codeString,
                    Carrier carrier) override {
    calls.push_back({std::string(pagerNumber), std::string(codeString), carrier});
    return result;
  }
};

// What both operations made of one message.
struct Outcome {
  std::int16_t dialResult = 0;  // BuildAndDial
  std::string full;             // its CodeString
  std::string fullRejected;
  std::int16_t count = 0;  // EncodeForCount
  std::string body;        // its CodeString
  std::string bodyRejected;
  std::vector<RecordingDialer::Call> dials;
};

// Runs BuildAndDial and then EncodeForCount on utf8 as the send sequence and
// the counter do: the text, carrier and flag stored in the send first.
Outcome Encode(const Env& env, Carrier carrier, std::int16_t numeric, std::string_view utf8,
               std::int16_t dialResult = 0) {
  const AppSettings settings = SettingsFor(env);
  SendContext send;
  send.PagerNumber = "0312345678";
  send.MessageText = Sj(utf8);
  send.Carrier = carrier;
  send.Numeric = numeric;
  send.NttGroup = env.group;
  send.TeleMode = env.mode;
  PagerEncoder encoder(settings, send, gOverLimitBox);
  RecordingDialer dialer;
  dialer.result = dialResult;

  Outcome out;
  // The order matters: both operations write to the same CodeString and RejectedChar, so the
  // results of the first are copied out before the second runs.
  out.dialResult =
      encoder.BuildAndDial(send.PagerNumber, send.MessageText, carrier, numeric, dialer);
  out.full = send.CodeString;
  out.fullRejected = send.RejectedChar;
  // Cleared so that a rejected byte seen after counting was set by EncodeForCount and is not left
  // over from the dial.
  send.RejectedChar.clear();
  out.count = encoder.EncodeForCount(send.MessageText, carrier, numeric);
  out.body = send.CodeString;
  out.bodyRejected = send.RejectedChar;
  out.dials = dialer.calls;
  return out;
}

constexpr Carrier kNtt = Carrier::kNttDocomo;
constexpr Carrier kTele = Carrier::kTeleMessage;

// For a message that encodes, full is body with the start mark and the end mark around it: body
// "1112" becomes "*1112##" for NTT and "*2*21112" becomes "*2*21112#" for Tele Message. When a
// character is refused, both stop at the last good code and full gets no end mark.
struct Case {
  const char* name;
  Carrier carrier;
  std::int16_t numeric;
  const char* text;  // UTF-8
  Env env;
  const char* full;   // BuildAndDial's code string
  const char* body;   // EncodeForCount's code string
  int count;          // EncodeForCount's result; -1 for a failure
  int rejected = -1;  // the byte without a code, when there is one
};

// Checks one case; a successful count means a successful dial with the full
// string, a failure means no dial at all.
void Check(const Case& c) {
  SCOPED_TRACE(std::string(c.name) + ": \"" + c.text + "\"");
  const Outcome out = Encode(c.env, c.carrier, c.numeric, c.text);
  EXPECT_EQ(out.full, c.full);
  EXPECT_EQ(out.body, c.body);
  EXPECT_EQ(out.count, c.count);
  if (c.count >= 0) {
    EXPECT_EQ(out.dialResult, 0);
    // An ASSERT, since the lines below index the first dial and there may be none.
    ASSERT_EQ(out.dials.size(), 1u);
    EXPECT_EQ(out.dials[0].codeString, c.full);
    EXPECT_EQ(out.dials[0].pagerNumber, "0312345678");
    EXPECT_EQ(out.dials[0].carrier, c.carrier);
  } else {
    EXPECT_EQ(out.dialResult, -1);
    EXPECT_TRUE(out.dials.empty());
  }
  if (c.rejected >= 0) {
    EXPECT_EQ(out.fullRejected, std::string(1, static_cast<char>(c.rejected)));
    EXPECT_EQ(out.bodyRejected, std::string(1, static_cast<char>(c.rejected)));
  } else {
    EXPECT_EQ(out.fullRejected, "");
    EXPECT_EQ(out.bodyRejected, "");
  }
}

TEST(PagerEncoder, WorkedExamples) {
  // The count leaves out "*" and "#", except under Kansai's numeric rule. Free words take two
  // digits each, grid row then column: "ｱｲ" is 11 and 12, so 4. An NTT fixed message is "*05" and
  // its code, also 4. In "ﾃﾞﾝﾜ;0123" the run opens with "*2*2", the four characters give 44040301,
  // ";" becomes "*8" and the digits follow: 10 + 5 = 15. "ｱｲｼﾃﾙ" is one message for the personal
  // group, but business refuses that row and gets it letter by letter.
  const Case cases[] = {
      {"free words", kNtt, 0, "ｱｲ", {}, "*1112##", "1112", 4},
      {"no start star", kNtt, 0, "ｱｲ", {.nttFirstSet = 1}, "1112##", "1112", 4},
      {"fixed message", kNtt, 0, "TELｸﾀﾞｻｲ", {}, "**0510##", "*0510", 4},
      {"fixed then free", kNtt, 0, "ｶｲｼｬﾆｲｸ", {}, "**0518521223##", "*0518521223", 10},
      {"personal row refused by business", kNtt, 0, "ｱｲｼﾃﾙ", {}, "*1112324493##", "1112324493", 10},
      {"personal row",
       kNtt,
       0,
       "ｱｲｼﾃﾙ",
       {.group = NttPagerGroup::kPersonal},
       "**0532##",
       "*0532",
       4},
      {"illustration substitute",
       kNtt,
       0,
       "ｻｷﾆｲｸ",
       {.group = NttPagerGroup::kIllustration},
       "**0530##",
       "*0530",
       4},
      {"small kana", kNtt, 0, "ｷｬｯﾁ", {}, "*22814342##", "22814342", 8},
      {"numeric", kNtt, 1, "03-1234", {}, "*03*21234##", "03*21234", 7},
      {"tele free words", kTele, 0, "ｱｲ", {}, "*2*21112#", "*2*21112", 6},
      {"tele fixed", kTele, 0, "ｷﾝｷｭｳ", {}, "*4*401#", "*4*401", 4},
      {"tele fixed then free", kTele, 0, "ｷﾝｷｭｳｱｲ", {}, "*4*401*2*21112#", "*4*401*2*21112", 10},
      {"free-word end", kTele, 0, "ﾃﾞﾝﾜ;0123", {}, "*2*244040301*80123#", "*2*244040301*80123", 15},
      {"regional phrase and question mark",
       kTele,
       0,
       "ｷﾃﾈ?",
       {},
       "*4*425*4*430#",
       "*4*425*4*430",
       8},
      {"question mark as free word",
       kTele,
       0,
       "ｷﾃﾈ?",
       {.question = 1},
       "*4*425*2*267#",
       "*4*425*2*267",
       8},
      {"user slot", kTele, 0, "ｼﾞｻｸ31", {}, "*4*431#", "*4*431", 4},
      {"user slot outside expanded rows",
       kTele,
       0,
       "ｼﾞｻｸ31",
       {.mode = TeleDisplayMode::kExpanded},
       "*2*2320431239896#",
       "*2*2320431239896",
       14},
      {"tele numeric", kTele, 1, "03-1234", {}, "03*21234#", "03*21234", 7},
      {"kansai numeric", kTele, 1, "12-34 5", {.region = 2}, "12*34**5#", "12*34**5", 7},
      {"kansai phrase", kTele, 0, "ｱｲﾀｲ!", {.region = 2}, "*4*423#", "*4*423", 4},
      {"expanded fixed before kansai phrase",
       kTele,
       0,
       "ｱｲﾀｲ!",
       {.region = 2, .mode = TeleDisplayMode::kExpanded},
       "*4*449*2*268#",
       "*4*449*2*268",
       8},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PagerEncoder, MessageStructure) {
  const Env personal{.group = NttPagerGroup::kPersonal};
  const Env face{.group = NttPagerGroup::kFace};
  const Env illustration{.group = NttPagerGroup::kIllustration};
  // Tele Message opens each run of free words with "*2*2" again after a fixed message, so
  // "ｱｷﾝｷｭｳｲ" gives "*2*211", "*4*401" and "*2*212". In "12;3" the digits before the ";" are free
  // words, 96 and 97, and the 3 after it stands for itself. A second ";" is refused because
  // numeric mode has no code for it. "(^_^)v" under business shows a refused row: no shorter face
  // is tried, "(" is spelled as 82 and "^" has no code.
  const Case cases[] = {
      {"empty ntt", kNtt, 0, "", {}, "*##", "", 0},
      {"empty ntt without start", kNtt, 0, "", {.nttFirstSet = 1}, "##", "", 0},
      {"empty tele", kTele, 0, "", {}, "#", "", 0},
      // ";" switches Tele Message to numeric mode for the rest of the text.
      {"terminator first", kTele, 0, ";123", {}, "*8123#", "*8123", 4},
      {"terminator in the middle", kTele, 0, "12;3", {}, "*2*29697*83#", "*2*29697*83", 8},
      {"letter after terminator", kTele, 0, "A;B", {}, "*2*216*8", "*2*216*8", -1, 'B'},
      {"second terminator", kTele, 0, "1;2;3", {}, "*2*296*82", "*2*296*82", -1, ';'},
      {"terminator in numeric mode", kTele, 1, ";1", {}, "", "", -1, ';'},
      {"ntt has no terminator", kNtt, 0, "ｱ;", {}, "*11", "11", -1, ';'},
      {"U in tele numeric", kTele, 1, "U1", {}, "*51#", "*51", 2},
      {"U in ntt numeric", kNtt, 1, "U1", {}, "*", "", -1, 'U'},
      // Fixed messages win in numeric mode and inside words too.
      {"fixed in numeric mode", kNtt, 1, "ｱｼﾀ5", personal, "**05315##", "*05315", 5},
      {"tele fixed in numeric mode", kTele, 1, "1ｷﾝｷｭｳ2", {}, "1*4*4012#", "1*4*4012", 6},
      {"fixed inside a word", kNtt, 0, "ｱｶｲｼｬ", {}, "*11*0518##", "11*0518", 6},
      {"free word again after fixed",
       kTele,
       0,
       "ｱｷﾝｷｭｳｲ",
       {},
       "*2*211*4*401*2*212#",
       "*2*211*4*401*2*212",
       12},
      {"fixed after terminator",
       kTele,
       0,
       "ｱ;1ｷﾝｷｭｳ",
       {},
       "*2*211*81*4*401#",
       "*2*211*81*4*401",
       10},
      // The longest text stands first; a row the group refuses ends the
      // search at that position.
      {"longer face first", kNtt, 0, "(^_^)v", face, "**0535##", "*0535", 4},
      {"refused face ends search", kNtt, 0, "(^_^)v", {}, "*82", "82", -1, '^'},
      {"business placeholder", kNtt, 0, "ﾕｰｻﾞｰﾃｲｷﾞ45", {}, "**0545##", "*0545", 4},
      {"placeholder refused by illustration", kNtt, 0, "ﾕｰｻﾞｰﾃｲｷﾞ45", illustration,
       "*8307310407441222044050##", "8307310407441222044050", 22},
      {"placeholder 30 only without group",
       kNtt,
       0,
       "ﾕｰｻﾞｰﾃｲｷﾞ30",
       {.group = NttPagerGroup::kNoGroup},
       "**0530##",
       "*0530",
       4},
      {"illustration second substitute", kNtt, 0, "ｵﾂｶﾚｻﾏ", illustration, "**0531##", "*0531", 4},
      {"personal otsukaresama", kNtt, 0, "ｵﾂｶﾚｻﾏ", personal, "**0533##", "*0533", 4},
      {"business sakiniiku", kNtt, 0, "ｻｷﾆｲｸ", {}, "**0533##", "*0533", 4},
      {"no group refuses business row",
       kNtt,
       0,
       "ｻｷﾆｲｸ",
       {.group = NttPagerGroup::kNoGroup},
       "*3122521223##",
       "3122521223",
       10},
      {"unset group takes every row as it is",
       kNtt,
       0,
       "ｷﾖｳｻｷﾆｲｸ",
       {.group = NttPagerGroup{}},
       "**0530*0533##",
       "*0530*0533",
       8},
      // Tele search order: fixed table, user slots, regional list.
      {"chubu phrase in normal mode", kTele, 0, "ﾏｯﾃｲﾏｽ", {.region = 1}, "*4*424#", "*4*424", 4},
      {"chubu phrase behind expanded fixed",
       kTele,
       0,
       "ﾏｯﾃｲﾏｽ",
       {.region = 1, .mode = TeleDisplayMode::kExpanded},
       "*4*431#",
       "*4*431",
       4},
      {"expanded user slot",
       kTele,
       0,
       "ｼﾞｻｸ00",
       {.mode = TeleDisplayMode::kExpanded},
       "*4*400#",
       "*4*400",
       4},
      {"normal user slot 80", kTele, 0, "ｼﾞｻｸ80", {}, "*4*480#", "*4*480", 4},
      {"kansai fight leaves the mark",
       kTele,
       0,
       "ﾌｧｲﾄ!",
       {.region = 2},
       "*4*427*2*268#",
       "*4*427*2*268",
       8},
      {"kansai question free word", kTele, 1, "?", {.region = 2, .question = 1}, "", "", -1, '?'},
      {"tokyo keeps question in numeric", kTele, 1, "?", {.question = 1}, "*4*430#", "*4*430", 4},
      {"other region uses tokyo list", kTele, 0, "ｷﾃﾈ", {.region = 3}, "*4*425#", "*4*425", 4},
      {"other region question",
       kTele,
       0,
       "?",
       {.region = 3, .question = 1},
       "*2*267#",
       "*2*267",
       4},
      // Characters without a code.
      {"lower case", kNtt, 0, "abc", {}, "*", "", -1, 'a'},
      {"tele lower case", kTele, 0, "abc", {}, "*2*2", "*2*2", -1, 'a'},
      {"full-width letter", kTele, 0, "Ａ", {}, "*2*2", "*2*2", -1, 0x82},
      {"unconvertible character", kNtt, 0, "ｱ〓", {}, "*11", "11", -1, 0x81},
      {"tilde", kNtt, 0, "~", {}, "*", "", -1, '~'},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PagerEncoder, CustomPhrasesReplaceTheTokyoListInRegionOther) {
  const auto phrases = [](std::vector<std::string> firstTwo) {
    // Pads the list to ten with a phrase that occurs in none of the texts below, so only the first
    // two can match.
    firstTwo.resize(10, "ﾑﾑﾑ");
    return firstTwo;
  };
  // The same two phrases in both orders. With "ｱｲ" first, "ｱｲｼﾃﾙ" is sent as phrase 21 and the
  // rest as free words 32, 44 and 93, although the second phrase fits the whole text; the search
  // does not look for the longest match.
  const Env shortFirst{.region = 3, .expansion = 1, .sentence = phrases({"ｱｲ", "ｱｲｼﾃﾙ"})};
  const Env longFirst{.region = 3, .expansion = 1, .sentence = phrases({"ｱｲｼﾃﾙ", "ｱｲ"})};
  const Env chubuIgnoresThem{.region = 1, .expansion = 1, .sentence = phrases({"ｱｲ", "ｱｲｼﾃﾙ"})};
  const Case cases[] = {
      {"first in list order wins", kTele, 0, "ｱｲｼﾃﾙ", shortFirst, "*4*421*2*2324493#",
       "*4*421*2*2324493", 12},
      {"longer phrase first", kTele, 0, "ｱｲｼﾃﾙ", longFirst, "*4*421#", "*4*421", 4},
      {"second phrase", kTele, 0, "ｱｲ", longFirst, "*4*422#", "*4*422", 4},
      {"tokyo phrase is gone", kTele, 0, "ｷﾃﾈ", longFirst, "*2*2224454#", "*2*2224454", 8},
      {"only region other", kTele, 0, "ｱｲ", chubuIgnoresThem, "*2*21112#", "*2*21112", 6},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PagerEncoder, CustomPhrasesCompareOverTheirStoredLength) {
  Env env{.region = 3, .expansion = 1};
  AppSettings settings = SettingsFor(env);
  settings.Sentence[0] = Sj("ｱｲｼﾃﾙ");
  // Only the first two bytes are compared, and the encoder moves on by two: "ｱｲｼﾃﾙ" matches as
  // phrase 21 and "ｼﾃﾙ" is left to be spelled.
  settings.SentenceLength[0] = 2;  // "ｱｲ"
  // An empty phrase would match everywhere and move nowhere, and a length
  // past the phrase cannot match: both are skipped, never sent.
  settings.Sentence[1] = "";
  settings.SentenceLength[1] = 0;
  settings.Sentence[2] = Sj("ｷﾃﾈ");
  // The phrase has three bytes, so a length of 5 must rule it out even though the text further
  // down begins with it.
  settings.SentenceLength[2] = 5;
  settings.SentenceLength.resize(3);  // phrases without a length are not searched

  SendContext send;
  send.TeleMode = TeleDisplayMode::kNormal;
  PagerEncoder encoder(settings, send, gOverLimitBox);
  EXPECT_EQ(encoder.EncodeForCount(Sj("ｱｲｼﾃﾙ"), kTele, 0), 12);
  EXPECT_EQ(send.CodeString, "*4*421*2*2324493");
  // No phrase is taken. "ｷﾃﾈ" has the wrong length and "ｺﾞﾒﾝﾈ", at index 5, lost its length in the
  // resize. Eight characters at two digits plus the 2 and 2 of "*2*2" make 18.
  EXPECT_EQ(encoder.EncodeForCount(Sj("ｷﾃﾈｺﾞﾒﾝﾈ"), kTele, 0), 18);
  EXPECT_EQ(send.CodeString, "*2*22244542504740354");
}

// ---- every fixed message, against the lists as the carriers publish them ----

// Ten consecutive fixed messages of one section with their codes, and the
// settings under which the pager takes them.
struct FixedSection {
  const char* name;
  Carrier carrier;
  Env env;
  // texts[k] belongs to codes[k]; the two lists must be changed together.
  const char* texts[10];  // UTF-8
  const char* codes[10];
};

TEST(PagerEncoder, EveryFixedMessageAloneSendsItsCode) {
  using G = NttPagerGroup;
  // The mode decides which list answers for a text: "ﾏｯﾃｲﾏｽ" is code 31 in expanded mode but 24 in
  // Chubu's list in normal mode. Sections therefore name the mode, group or region they need, and
  // the defaults are business, normal mode and Tokyo.
  const TeleDisplayMode expanded = TeleDisplayMode::kExpanded;
  // clang-format off
  const FixedSection sections[] = {
      {"ntt common 10-19", kNtt, {},
       {"TELｸﾀﾞｻｲ", "ｵｸﾚﾏｽ", "ﾍﾝｺｳｼﾏｽ", "ﾁｭｳｼﾃﾞｽ", "ｻｷﾆｶｴﾘﾏｽ", "ﾙｽﾃﾞﾝｱﾘ", "ｼﾞｶﾝﾃﾞｽ", "ｼﾞﾀｸ", "ｶｲｼｬ", "ｶﾞｯｺｳ"},
       {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}},
      {"ntt common 20-29", kNtt, {.group = G::kNoGroup},
       {"ｼｷｭｳ!", "OKﾃﾞｽ", "NGﾃﾞｽ", "ｼｭｳｺﾞｳ!", "ﾏｯﾃﾃ!", "ﾅﾆｼﾃﾙﾉ?", "ﾄﾞｺﾆｲﾙﾉ?", "ｲﾏｲｿｶﾞｼｲ", "ｺﾞﾒﾝﾅｻｲ", "ｱﾘｶﾞﾄｳ"},
       {"20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}},
      {"ntt business", kNtt, {},
       {"FAXｸﾀﾞｻｲ", "ｽｸﾞﾆｶｴﾚ", "ｽｸﾞﾆｲｹ", "ｻｷﾆｲｸ", "ｻｷﾆｲｹ", "ﾄﾗﾌﾞﾙ", "ﾚﾝﾗｸｾﾖ", "ﾚﾝﾗｸｽﾞﾐ", "ｶﾝﾘﾖｳ!!", "ﾄｳﾁﾔｸ!!"},
       {"30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}},
      {"ntt personal", kNtt, {.group = G::kPersonal},
       {"ｷﾖｳ", "ｱｼﾀ", "ｱｲｼﾃﾙ", "ｵﾂｶﾚｻﾏ", "ｳﾚｼｲ", "ｵﾊﾖｳ", "ｺﾝﾊﾞﾝﾊ", "ｵﾔｽﾐﾅｻｲ", "ﾌｱｲﾄ!!", "ｷﾖﾂｹﾃ"},
       {"30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}},
      {"ntt face", kNtt, {.group = G::kFace},
       {"(^_^)v", "(^_^)/~", "(^_^)", "(^_^;", "(;_;)", "(*_*)", "(~_~)", "(^o^)", "m(__)m", "(?_?)"},
       {"35", "39", "30", "31", "32", "33", "34", "36", "37", "38"}},
      {"ntt illustration", kNtt, {.group = G::kIllustration},
       {"ｻｷﾆｲｸ", "ｵﾂｶﾚｻﾏ", "ｱｲﾀｲ", "ｵﾈｶﾞｲ!", "ﾑｶｴﾆｷﾃ", "ﾊﾞｲﾊﾞｲ", "ﾌｧｲﾄ!", "ﾅﾆ?", "ｲﾂﾓﾉﾄｺ", "ﾊﾞｲﾄ"},
       {"30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}},
      {"ntt illustration p", kNtt, {.group = G::kIllustration},
       {"pｳﾚｼｲ", "pﾕﾙｻﾅｲ", "pｻﾐｼｲ", "pｹﾞﾝｷ?", "pﾀﾞｲｽｷ", "pｺﾞﾒﾝﾈ", "pﾍﾞｰ", "pｱﾔｼｲ", "pｵﾊﾖｳ", "pｵﾔｽﾐ"},
       {"40", "41", "42", "43", "44", "45", "46", "47", "48", "49"}},
      {"ntt illustration b", kNtt, {.group = G::kIllustration},
       {"bｳﾚｼｲ", "bﾕﾙｻﾅｲ", "bｻﾐｼｲ", "bｹﾞﾝｷ?", "bﾀﾞｲｽｷ", "bｺﾞﾒﾝﾈ", "bﾍﾞｰ", "bｱﾔｼｲ", "bｵﾊﾖｳ", "bｵﾔｽﾐ"},
       {"50", "51", "52", "53", "54", "55", "56", "57", "58", "59"}},
      {"tele 01-10", kTele, {},
       {"ｷﾝｷｭｳ", "TELｾﾖ", "ｽｸﾞｶｴﾚ", "ｼｭｳｺﾞｳ", "ｻｷﾆｲｹ", "ｽｸﾞﾆｲｹ", "ﾁｭｳｼｽﾙ", "ﾍﾝｺｳｽﾙ", "FAXｾﾖ", "ｼｼﾞｦﾏﾃ"},
       {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}},
      {"tele 11-20", kTele, {.mode = expanded},
       {"ｻｷﾆｲｸ", "ｻｷﾆｶｴﾙ", "ｵｸﾚﾏｽ", "ｷｬｸｱﾘ", "ﾄﾗﾌﾞﾙ", "ﾖﾔｸOK", "ｽｸﾞﾆｲｸ", "OKﾃﾞｽ", "NGﾃﾞｽ", "ﾘｮｳｶｲ"},
       {"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
      {"tele expanded 31-40", kTele, {.mode = expanded},
       {"ﾏｯﾃｲﾏｽ", "ﾏｯﾃｲﾃｸﾀﾞｻｲ", "--:--ﾆ", "ﾂｺﾞｳﾉﾖｲﾄｷﾆ", "ｲﾂﾓﾉﾊﾞｼｮﾆ", "ﾖﾔｸ", "ｼﾞｯｺｳ", "ｼｭｳﾘｮｳ", "ｼﾃｸﾀﾞｻｲ", "ｼﾏｽ"},
       {"31", "32", "33", "34", "35", "36", "37", "38", "39", "40"}},
      {"tele expanded 41-50", kTele, {.mode = expanded},
       {"ｵﾔｽﾐ", "ｵﾊﾖｳ", "ｴｷ", "ｹﾞﾝｷ?", "ｷｮｳ", "ｱｼﾀ", "ﾄﾞｺﾆｲﾏｽｶ", "ﾑｶｴﾆｷﾃ", "ｱｲﾀｲ", "TELｼﾏｽ"},
       {"41", "42", "43", "44", "45", "46", "47", "48", "49", "50"}},
      {"tokyo", kTele, {},
       {"ｶｲｼｬﾆTEL", "ﾙｽﾃﾞﾝﾜ", "ｼﾞﾀｸﾆTEL", "ｲﾂﾓﾄｵﾘ", "ｷﾃﾈ", "ｺﾞﾒﾝﾈ", "ﾖﾃｲ", "ｱﾘｶﾞﾄｳ", "ｵﾂｶﾚｻﾏ", "?"},
       {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}},
      {"chubu", kTele, {.region = 1},
       {"ｶｲｼｬﾆ", "ﾙｽﾃﾞﾝ", "ｼﾞﾀｸﾆ", "ﾏｯﾃｲﾏｽ", "ﾑｶｴﾆｷﾃ", "ｺﾞﾒﾝﾈ", "ﾍﾝｼﾞﾏﾂ", "ｱﾘｶﾞﾄｳ", "ｵﾂｶﾚｻﾏ", "ﾄﾞｺﾆｲﾙ"},
       {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}},
      {"kansai", kTele, {.region = 2},
       {"ｶｲｼｬﾆTELｼﾃｸﾀﾞｻｲ", "ﾙｽﾊﾞﾝﾃﾞﾝﾜ", "ｱｲﾀｲ!", "ｲﾂﾓﾉﾄｵﾘ", "ｷﾃｸﾀﾞｻｲ", "ｺﾞﾒﾝﾅｻｲ", "ﾌｧｲﾄ", "ｱﾘｶﾞﾄｳ", "ｽｷﾔﾈﾝ", "?"},
       {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}},
  };
  // clang-format on
  for (const FixedSection& section : sections) {
    SCOPED_TRACE(section.name);
    const AppSettings settings = SettingsFor(section.env);
    SendContext send;
    send.NttGroup = section.env.group;
    send.TeleMode = section.env.mode;
    PagerEncoder encoder(settings, send, gOverLimitBox);
    // Either prefix adds two digits to the two of the code, which is why the count below is 4 for
    // both carriers.
    const std::string prefix = section.carrier == kNtt ? "*05" : "*4*4";
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(std::string("\"") + section.texts[k] + "\"");
      EXPECT_EQ(encoder.EncodeForCount(Sj(section.texts[k]), section.carrier, 0), 4);
      EXPECT_EQ(send.CodeString, prefix + section.codes[k]);
    }
  }
}

struct LimitCase {
  const char* name;
  Carrier carrier;
  std::int16_t numeric;
  std::string text;  // CP932
  int count;         // -1: over the limit
};

TEST(PagerEncoder, LimitsOnBothSides) {
  const std::string a = Sj("ｱ");
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The limits are 24 digits for NTT and 30 for Tele Message, without start and end marks. Twelve
  // free words make 24 and a thirteenth makes 26. For Tele Message "*2*2" costs two digits of the
  // 30, so 14 free words just fit with 2 + 28, while plain digits have no prefix and fit up to 30.
  // Fixed messages cost 4 each: six make 24.
  const LimitCase cases[] = {
      {"ntt 12 free words", kNtt, 0, repeat(a, 12), 24},
      {"ntt 13 free words", kNtt, 0, repeat(a, 13), -1},
      {"tele 14 free words", kTele, 0, repeat(a, 14), 30},
      {"tele 15 free words", kTele, 0, repeat(a, 15), -1},
      {"tele 13 free words", kTele, 0, repeat(a, 13), 28},
      {"ntt 24 digits", kNtt, 1, repeat("1", 24), 24},
      {"ntt 25 digits", kNtt, 1, repeat("1", 25), -1},
      {"tele 30 digits", kTele, 1, repeat("1", 30), 30},
      {"tele 31 digits", kTele, 1, repeat("1", 31), -1},
      {"ntt 6 fixed messages", kNtt, 0, repeat(Sj("ｼﾞﾀｸ"), 6), 24},
      {"ntt 7 fixed messages", kNtt, 0, repeat(Sj("ｼﾞﾀｸ"), 7), -1},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.count < 0) {
      // Both operations show the message, and the code string is complete.
      gOverLimitBox.Expect(2);
    }
    const AppSettings settings = SettingsFor({});
    SendContext send;
    send.MessageText = c.text;
    send.Numeric = c.numeric;
    send.NttGroup = NttPagerGroup::kBusiness;
    send.TeleMode = TeleDisplayMode::kNormal;
    PagerEncoder encoder(settings, send, gOverLimitBox);
    RecordingDialer dialer;
    EXPECT_EQ(encoder.BuildAndDial("1", c.text, c.carrier, c.numeric, dialer),
              c.count < 0 ? -1 : 0);
    EXPECT_EQ(dialer.calls.size(), c.count < 0 ? 0u : 1u);
    const std::string end = c.carrier == kNtt ? "##" : "#";
    // Differs from a refused character, which stops the encoding early: here the end mark is there
    // even though nothing is dialled.
    EXPECT_TRUE(send.CodeString.ends_with(end)) << send.CodeString;
    EXPECT_EQ(encoder.EncodeForCount(c.text, c.carrier, c.numeric), c.count);
    EXPECT_FALSE(send.CodeString.empty());
    EXPECT_EQ(send.RejectedChar, "");
    gOverLimitBox.VerifyExpectationsMet();
  }
}

TEST(PagerEncoder, KansaiRuleCountsStarPairsForBothCarriersAndForms) {
  // In region 2 with send.Numeric set, each pair "**" and each single star counts as one, on top
  // of the digits. Elsewhere stars count nothing.
  const AppSettings settings = SettingsFor({.region = 2});
  SendContext send;
  send.Numeric = 1;
  send.NttGroup = NttPagerGroup::kBusiness;
  PagerEncoder encoder(settings, send, gOverLimitBox);
  // Tele Message: "**" (space) and "*" ("-") in Kansai's numeric map.
  EXPECT_EQ(encoder.EncodeForCount("- -", kTele, 1), 2);
  EXPECT_EQ(send.CodeString, "****");
  // CountCodeDigits takes a finished code string, so odd star patterns can be tried that no
  // message would have to produce.
  EXPECT_EQ(encoder.CountCodeDigits("***", kTele), 2);    // one pair and a single star
  EXPECT_EQ(encoder.CountCodeDigits("*#**#", kTele), 2);  // pairs do not cross a "#"
  // NTT DoCoMo under the rule: the start "*" counts in the full string, so the
  // two forms differ, and the limit still looks at the plain count.
  EXPECT_EQ(encoder.EncodeForCount("1", kNtt, 1), 1);
  EXPECT_EQ(encoder.CountCodeDigits("*1##", kNtt), 2);
  // The two leading stars are one pair, the start mark and the star of "*05", which with the four
  // digits makes 5. The closing "##" adds nothing.
  EXPECT_EQ(encoder.CountCodeDigits("**0510##", kNtt), 5);
  EXPECT_EQ(encoder.CountCodeDigits("*" + std::string(24, '1') + "##", kNtt), 25);
  // The rule needs the stored flag, not the one passed in.
  send.Numeric = 0;
  EXPECT_EQ(encoder.CountCodeDigits("*1##", kNtt), 1);
}

TEST(PagerEncoder, BuildAndDialFailsWhenTheDialFails) {
  const Outcome out = Encode({}, kNtt, 0, "ｱｲ", /*dialResult=*/-1);
  EXPECT_EQ(out.dialResult, -1);
  // One attempt only: a failed dial is passed on as -1 without a retry, and the code string stays
  // complete.
  ASSERT_EQ(out.dials.size(), 1u);
  EXPECT_EQ(out.full, "*1112##");
  EXPECT_EQ(out.count, 4);  // counting never dials
}

TEST(PagerEncoder, CodeStringIsReplacedByEveryCall) {
  const AppSettings settings = SettingsFor({});
  SendContext send;
  send.NttGroup = NttPagerGroup::kBusiness;
  send.CodeString = "stale";
  PagerEncoder encoder(settings, send, gOverLimitBox);
  EXPECT_EQ(encoder.EncodeForCount(Sj("ｱ"), kNtt, 0), 2);
  EXPECT_EQ(send.CodeString, "11");
  // The refused first character leaves the string empty because an NTT body has no prefix. The
  // "11" of the call before must be gone.
  EXPECT_EQ(encoder.EncodeForCount("a", kNtt, 0), -1);
  EXPECT_EQ(send.CodeString, "");
  EXPECT_EQ(encoder.EncodeForCount("", kNtt, 0), 0);
  EXPECT_EQ(send.CodeString, "");
}

// ---- every byte, against the grids and maps as the carriers publish them ----

// Grid rows 1 to 9 and 0, cells of columns 1 to 9 and 0 (UTF-8).
const char* const kNttGrid[10] = {
    "ｱｲｳｴｵABCD1", "ｶｷｸｹｺEFGH2", "ｻｼｽｾｿIJKL3",  "ﾀﾁﾂﾃﾄMNOP4", "ﾅﾆﾇﾈﾉQRST5",
    "ﾊﾋﾌﾍﾎUVWX6", "ﾏﾐﾑﾒﾓYZ?!7", "ﾔ(ﾕ)ﾖ#*$\\8", "ﾗﾘﾙﾚﾛ[]{}9", "ﾜｦﾝﾞﾟ/-& 0",
};
// The cells differ from the NTT grid, so a code means something only with its carrier: "1" is row
// 1, column 0 there, code 10, but row 9, column 6 here, code 96. Row 8 has only eight cells, which
// leaves its last two codes unused.
const char* const kTeleGrid[10] = {
    "ｱｲｳｴｵABCDE", "ｶｷｸｹｺFGHIJ",  "ｻｼｽｾｿKLMNO", "ﾀﾁﾂﾃﾄPQRST", "ﾅﾆﾇﾈﾉUVWXY",
    "ﾊﾋﾌﾍﾎZ?!-/", "ﾏﾐﾑﾒﾓ\\&{}%", "ﾔ(ﾕ)ﾖ*# ",   "ﾗﾘﾙﾚﾛ12345", "ﾜｦﾝﾞﾟ67890",
};

// Builds the expected codes from the grid alone, independently of the encoder. The grid has to
// hold one-byte characters only, because after the conversion each byte counts as one column.
// emplace keeps the first code if a byte comes up twice.
std::map<unsigned char, std::string> FreeWordReference(const char* const (&grid)[10],
                                                       const char* longVowel) {
  std::map<unsigned char, std::string> ref;
  for (int row = 0; row < 10; ++row) {
    const std::string cells = Sj(grid[row]);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      // The remainder turns the tenth row or column into digit 0: the last cell of the first row
      // is 10, the first cell of the last row 01.
      const char code[] = {static_cast<char>('0' + (row + 1) % 10),
                           static_cast<char>('0' + (column + 1) % 10), 0};
      ref.emplace(static_cast<unsigned char>(cells[column]), code);
    }
  }
  // Small kana have no cells and share the code of the large one: "ｯ" is 43 like "ﾂ", "ｬ" is 81
  // like "ﾔ". The long vowel mark shares the code of "-", which is 07 in the NTT grid and 69 in
  // the Tele grid, so the caller passes it in.
  const std::pair<const char*, const char*> small[] = {
      {"ｧ", "11"}, {"ｨ", "12"}, {"ｩ", "13"}, {"ｪ", "14"}, {"ｫ", "15"},
      {"ｬ", "81"}, {"ｭ", "83"}, {"ｮ", "85"}, {"ｯ", "43"}, {"ｰ", longVowel},
  };
  for (const auto& [kana, code] : small) ref.emplace(static_cast<unsigned char>(Sj(kana)[0]), code);
  return ref;
}

// Kansai's map replaces the usual one and does not extend it: brackets and "U" have no code there.
// "U" is for Tele Message only; NTT refuses it.
std::map<unsigned char, std::string> NumericReference(bool kansai, bool withU) {
  std::map<unsigned char, std::string> ref;
  for (char d = '0'; d <= '9'; ++d) ref[static_cast<unsigned char>(d)] = std::string(1, d);
  if (kansai) {
    ref['-'] = "*";
    ref[' '] = "**";
  } else {
    ref['-'] = "*2";
    ref[' '] = "*8";
    ref['['] = "*4";
    ref[']'] = "*6";
    if (withU) ref['U'] = "*5";
  }
  return ref;
}

struct Sweep {
  const char* name;
  Carrier carrier;
  std::int16_t numeric;
  Env env;
  std::map<unsigned char, std::string> ref;
  std::string prefix;  // what a free-word run opens with
};

TEST(PagerEncoder, EveryByteAgainstTheGridsAndMaps) {
  // "?" preferred as a free word and regions without one-byte phrases, so
  // that no byte is taken as a fixed message.
  const Sweep sweeps[] = {
      {"ntt free word", kNtt, 0, {}, FreeWordReference(kNttGrid, "07"), ""},
      {"ntt numeric", kNtt, 1, {}, NumericReference(false, false), ""},
      {"tele free word", kTele, 0, {.question = 1}, FreeWordReference(kTeleGrid, "69"), "*2*2"},
      {"tele numeric", kTele, 1, {.region = 1}, NumericReference(false, true), ""},
      {"kansai numeric", kTele, 1, {.region = 2, .question = 1}, NumericReference(true, false), ""},
  };
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    const AppSettings settings = SettingsFor(sweep.env);
    SendContext send;
    // Needed for Kansai: "-" becomes a lone "*", which counts as 1 only with the stored flag set.
    // Without it the count would be 0 and the check below would fail.
    send.Numeric = sweep.numeric;
    send.NttGroup = sweep.env.group;
    send.TeleMode = sweep.env.mode;
    PagerEncoder encoder(settings, send, gOverLimitBox);
    for (int b = 0; b < 256; ++b) {
      // The count constructor keeps a zero byte as a one-character text; a C string would make it
      // empty.
      const std::string text(1, static_cast<char>(b));
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      SCOPED_TRACE(hex);
      send.RejectedChar.clear();
      const std::int16_t count = encoder.EncodeForCount(text, sweep.carrier, sweep.numeric);
      const auto it = sweep.ref.find(static_cast<unsigned char>(b));
      // ";" stands in no grid. It gives the free word end without "*2*2" before it, since no free
      // word was opened.
      if (sweep.carrier == kTele && sweep.numeric == 0 && b == ';') {
        EXPECT_EQ(send.CodeString, "*8");
        EXPECT_EQ(count, 1);
      } else if (it != sweep.ref.end()) {
        EXPECT_EQ(send.CodeString, sweep.prefix + it->second);
        // Only a lower bound, as the codes differ in length: "-" counts 1 in the numeric maps and
        // a free word for Tele Message counts 4 with its prefix.
        EXPECT_GE(count, 1);
        EXPECT_EQ(send.RejectedChar, "");
      } else {
        EXPECT_EQ(count, -1);
        // The prefix is already written when the byte turns out to have no code, so a refused Tele
        // free word leaves "*2*2" behind and not an empty string.
        EXPECT_EQ(send.CodeString, sweep.prefix);
        EXPECT_EQ(send.RejectedChar, text);
      }
    }
  }
}

}  // namespace
}  // namespace beepline
