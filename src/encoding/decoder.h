// The pager code decoder: a carrier's DTMF code string back to the text that
// the pager shows.
#pragma once

#include <string>
#include <string_view>

#include "session/app_settings.h"
#include "shared/types.h"

namespace beepline {

// How the characters between the commands are read. A Tele Message code
// marks its free-word runs with TeleMsgFreeWord, but an NTT DoCoMo code does
// not mark numeric mode at all, so "*1112##" is "ｱｲ" in free words and
// "1112" in digits. The sender's "数字" box decides; a pager that does not
// know it reads free words and falls back to digits (kAuto).
enum class CodeReading { kFreeWord, kNumeric, kAuto };

// The pager at the far end: its carrier, its NTT DoCoMo message group or
// Tele Message display mode (each decides what a fixed-message code means),
// and how it reads characters.
struct PagerProfile {
  Carrier carrier = Carrier::kNttDocomo;
  NttPagerGroup group = NttPagerGroup::kBusiness;
  TeleDisplayMode mode = TeleDisplayMode::kNormal;
  CodeReading reading = CodeReading::kAuto;
};

// What one code string shows. text is the message as the sender typed it
// (user-defined slots as their placeholders "ﾕｰｻﾞｰﾃｲｷﾞ45", "ｼﾞｻｸ31"), display
// is what the pager shows (the user's wording in place of a placeholder
// where the settings hold one). Both are CP932. When the code cannot be read
// both hold what was read up to the fault and reason says what the fault is;
// nothing after it is guessed.
struct DecodedMessage {
  bool readable = false;
  bool numeric = false;  // the characters were read as digits (numeric mode from the start)
  std::string text;
  std::string display;
  std::string reason;  // empty when readable; plain ASCII
};

// Reads a complete code string (start and end commands included, as
// BuildAndDial builds it) with the commands, phrases and wordings of
// settings: NttFirstSet, TeleMsgNo, TeleMsgFreeWord, TeleMsgTeikei,
// TeleMsgMsgEnd, TeleMsgFreeEnd, ExpansionSetting, Sentence, SentenceLength,
// AddMsgListNtt and AddMsgListTele.
//
// It is the inverse of the encoder wherever the encoder gives each text its
// own code. Where two texts share one code the decoder gives the first of
// them below; the encoder's round trip holds for every other text:
//
//   | texts sharing a code                         | read as             |
//   |----------------------------------------------|---------------------|
//   | small kana "ｧｨｩｪｫｬｭｮｯ" and their full size  | the full-size kana  |
//   | "ｰ" and "-" in free words                    | "-"                 |
//   | NTT DoCoMo, no group: "(^_^)" .. "(?_?)" and  | the face mark       |
//   |   "ﾕｰｻﾞｰﾃｲｷﾞ30" .. "ﾕｰｻﾞｰﾃｲｷﾞ39" (codes 30-39)|                     |
//   | NTT DoCoMo, a group outside 1 to 5 (it takes | the first row with  |
//   |   every row): all texts of one code          |   that code         |
//   | Tele Message digits: numeric characters that | the fixed message   |
//   |   spell TeleMsgTeikei and a fixed-message    |                     |
//   |   code ("[[13" is "*4*413", "ｵｸﾚﾏｽ")         |                     |
//   | Kansai digits: "-" is "*" and " " is "**"    | pairs from the left |
//   |   (" -" and "- " are both "***")             |   (" -")            |
//   | the free-word end ";" when TeleMsgFreeEnd is | not seen            |
//   |   empty                                      |                     |
//   | a text read without the sender's numeric flag| free words first    |
//   |   (kAuto): "1112" and "ｱｲ" in NTT DoCoMo     |                     |
//
// Tele Message command strings that are empty or begin one another (possible
// for region other) make more codes ambiguous; the commands are tried in the
// order end, fixed message, free-word end, free word.
DecodedMessage DecodePagerCode(std::string_view code, const PagerProfile& pager,
                               const AppSettings& settings);
// The same into out, whose strings keep their memory from one call to the
// next (for reading many code strings).
void DecodePagerCode(std::string_view code, const PagerProfile& pager, const AppSettings& settings,
                     DecodedMessage& out);

}  // namespace beepline
