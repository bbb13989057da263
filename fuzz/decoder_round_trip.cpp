#include "decoder_round_trip.h"

#include "byte_reader.h"

#include <array>
#include <string_view>
#include <vector>

#include "encoding/catalogue.h"
#include "encoding/decoder.h"
#include "encoding/encoder.h"
#include "session/app_settings.h"
#include "shared/dialer.h"
#include "shared/send_context.h"
#include "shared/sjis.h"

namespace beepline::fuzz {
namespace {

using sjis::literals::operator""_hw;

class SilentReporter : public OverLimitReporter {
 public:
  void ReportOverLimit(std::string_view) override {}
};

class NoDialer : public Dialer {
 public:
  std::int16_t Dial(std::string_view, std::string_view, Carrier) override { return 0; }
};

// The characters beside the grids: small kana, the long-vowel mark, the
// terminator and the numeric "U".
constexpr std::string_view kMoreCharacters = "ｧｨｩｪｫｬｭｮｯｰ;U"_hw;

// Every character with a free-word or numeric code.
const std::string& Characters() {
  static std::string characters;
  if (characters.empty()) {
    for (const std::string_view row : NttFreeWordGrid) characters += row;
    for (const std::string_view row : TeleFreeWordGrid) characters += row;
    characters += kMoreCharacters;
  }
  return characters;
}

// Every text a message can be made of: the catalogue's fixed texts and the
// characters one by one.
const std::vector<std::string_view>& Vocabulary() {
  static std::vector<std::string_view> words;
  if (words.empty()) {
    for (const FixedMessageRow& row : NttFixedTable) words.push_back(row.text);
    for (const FixedMessageRow& row : TeleFixedTable) words.push_back(row.text);
    for (const FixedMessageRow& row : TeleUserTable) words.push_back(row.text);
    for (const auto& list : TeleRegionPhrases) {
      for (const FixedMessageRow& row : list) words.push_back(row.text);
    }
    const std::string& characters = Characters();
    for (std::size_t i = 0; i < characters.size(); ++i) words.push_back({&characters[i], 1});
  }
  return words;
}

// Custom phrase sets for region other.
const std::array<std::array<std::string_view, 10>, 2> kPhraseSets = {{
    {"ｶｲｼｬﾆTEL"_hw, "ﾙｽﾃﾞﾝﾜ"_hw, "ｼﾞﾀｸﾆTEL"_hw, "ｲﾂﾓﾄｵﾘ"_hw, "ｷﾃﾈ"_hw, "ｺﾞﾒﾝﾈ"_hw, "ﾖﾃｲ"_hw,
     "ｱﾘｶﾞﾄｳ"_hw, "ｵﾂｶﾚｻﾏ"_hw, "?"_hw},
    {"ｱ"_hw, "ｱｲ"_hw, "ｷﾝｷｭｳ"_hw, "ﾃｽﾄ"_hw, "12"_hw, "ABC"_hw, "ｽｸﾞ"_hw, "ﾈ"_hw, "(^_^)"_hw,
     "ﾊﾞｲﾊﾞｲ!!"_hw},
}};

// The region presets of the three Tele Message commands; region other
// keeps the Tokyo ones.
struct Commands {
  const char* freeWord;
  const char* teikei;
  const char* end;
};
constexpr std::array<Commands, 4> kPresets = {{
    {"*2*2", "*4*4", "#"},
    {"*6*6", "*4*4", "##"},
    {"**9", "**1", "#"},
    {"*2*2", "*4*4", "#"},
}};

// The characters that share their code with another, and that other.
// (Literals stay at namespace scope: clang 14 does not take them in a
// function body.)
constexpr std::string_view kSmalls = "ｧｨｩｪｫｬｭｮｯｰ"_hw;
constexpr std::string_view kFulls = "ｱｲｳｴｵﾔﾕﾖﾂ-"_hw;
constexpr std::string_view kNttUserSlots30 = "ﾕｰｻﾞｰﾃｲｷﾞ3"_hw;

// Bytes of one code for a small kana or "ｰ": the character it comes back as.
char SharedWith(char c) {
  const std::string_view smalls = kSmalls;
  const std::string_view fulls = kFulls;
  const std::size_t at = smalls.find(c);
  return at == std::string_view::npos ? c : fulls[at];
}

bool SameUpToSharedCodes(std::string_view text, std::string_view decoded) {
  if (text.size() != decoded.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != decoded[i] && SharedWith(text[i]) != decoded[i]) return false;
  }
  return true;
}

}  // namespace

std::string CheckDecoderRoundTrip(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::uint8_t shape = in.Byte();

  AppSettings settings;
  settings.TeleMsgNo = static_cast<std::int16_t>(shape % 4);
  const Commands& commands = kPresets[static_cast<std::size_t>(settings.TeleMsgNo)];
  settings.TeleMsgFreeWord = commands.freeWord;
  settings.TeleMsgTeikei = commands.teikei;
  settings.TeleMsgMsgEnd = commands.end;
  settings.TeleMsgFreeEnd = "*8";
  settings.NttFirstSet = static_cast<std::int16_t>((flags >> 2) & 1);
  settings.TeleMsgMsgQuestion = static_cast<std::int16_t>((flags >> 3) & 1);
  settings.ExpansionSetting = static_cast<std::int16_t>((flags >> 4) & 1);
  for (const std::string_view phrase : kPhraseSets[(flags >> 5) & 1]) {
    settings.Sentence.emplace_back(phrase);
    settings.SentenceLength.push_back(static_cast<std::int16_t>(phrase.size()));
  }

  SendContext send;
  send.Carrier = (flags & 1) ? Carrier::kTeleMessage : Carrier::kNttDocomo;
  send.Numeric = static_cast<std::int16_t>((flags >> 1) & 1);
  send.NttGroup = static_cast<NttPagerGroup>(1 + (shape / 4) % 5);
  send.TeleMode = static_cast<TeleDisplayMode>(1 + (shape / 20) % 2);

  const std::vector<std::string_view>& words = Vocabulary();
  std::string text;
  for (int n = 0; n < 16 && !in.Empty(); ++n) {
    const std::size_t pick = (std::size_t{in.Byte()} << 8 | in.Byte()) % words.size();
    text += words[pick];
  }
  send.MessageText = text;

  SilentReporter reporter;  // a message over the limit is simply not checked
  PagerEncoder encoder(settings, send, reporter);
  NoDialer dialer;
  if (encoder.BuildAndDial("", text, send.Carrier, send.Numeric, dialer) != 0) return {};

  // The spellings that share their code with another text.
  const bool tele = send.Carrier == Carrier::kTeleMessage;
  const bool digits = send.Numeric == 1 || (tele && text.find(';') != std::string::npos);
  if (!tele && send.NttGroup == NttPagerGroup::kNoGroup &&
      text.find(kNttUserSlots30) != std::string::npos) {
    return {};
  }
  if (tele && digits && text.find("[[") != std::string::npos) return {};
  if (tele && digits && settings.TeleMsgNo == static_cast<std::int16_t>(TeleRegion::kKansai) &&
      text.find_first_of("- ") != std::string::npos) {
    return {};
  }

  PagerProfile pager;
  pager.carrier = send.Carrier;
  pager.group = send.NttGroup;
  pager.mode = send.TeleMode;
  pager.reading = send.Numeric == 1 ? CodeReading::kNumeric : CodeReading::kFreeWord;
  const DecodedMessage decoded = DecodePagerCode(send.CodeString, pager, settings);
  if (!decoded.readable || !SameUpToSharedCodes(text, decoded.text)) {
    return "\"" + sjis::ToUtf8(text) + "\" -> " + send.CodeString + " -> \"" +
           sjis::ToUtf8(decoded.text) + "\"" +
           (decoded.readable ? std::string() : " (" + decoded.reason + ")");
  }
  return {};
}

}  // namespace beepline::fuzz
