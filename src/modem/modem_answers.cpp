#include "modem/modem_answers.h"

#include "shared/text.h"

namespace beepline {
namespace {

struct Word {
  std::string_view text;
  ResultCode code;
};

// clang-format off
// The verbose result codes of the Hayes command set, in the words modems
// give them; "NO DIAL TONE" is how a few modems spell NO DIALTONE.
constexpr Word kWords[] = {
    {"OK",           ResultCode::kOk},
    {"CONNECT",      ResultCode::kConnect},
    {"RING",         ResultCode::kRing},
    {"NO CARRIER",   ResultCode::kNoCarrier},
    {"ERROR",        ResultCode::kError},
    {"NO DIALTONE",  ResultCode::kNoDialtone},
    {"NO DIAL TONE", ResultCode::kNoDialtone},
    {"BUSY",         ResultCode::kBusy},
    {"NO ANSWER",    ResultCode::kNoAnswer},
};
// clang-format on

std::optional<ResultCode> NumericCode(int value) {
  switch (value) {
    case 0:
      return ResultCode::kOk;
    case 1:
    case 5:
      return ResultCode::kConnect;
    case 2:
      return ResultCode::kRing;
    case 3:
      return ResultCode::kNoCarrier;
    case 4:
      return ResultCode::kError;
    case 6:
      return ResultCode::kNoDialtone;
    case 7:
      return ResultCode::kBusy;
    case 8:
      return ResultCode::kNoAnswer;
    default:
      // 10 and above are CONNECT at the speeds of the modem's table.
      if (value >= 10 && value <= 99) return ResultCode::kConnect;
      return std::nullopt;
  }
}

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string_view ResultWord(ResultCode code) {
  for (const Word& word : kWords) {
    if (word.code == code) return word.text;
  }
  return "?";
}

ModemAnswer ModemAnswerReader::Classify(std::string_view line) {
  line = TrimBlanks(line);
  ModemAnswer answer{ModemAnswer::Kind::kOther, std::nullopt, std::string(line)};
  if (line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') &&
      (line[1] == 'T' || line[1] == 't' || line[1] == '/')) {
    answer.kind = ModemAnswer::Kind::kEcho;
    return answer;
  }
  if (AllDigits(line)) {
    answer.code = NumericCode(*ParseDecimal(line));
  } else {
    for (const Word& word : kWords) {
      // CONNECT may carry the speed and protocol ("CONNECT 2400/ARQ").
      const bool connect = word.code == ResultCode::kConnect && line.size() > word.text.size() &&
                           line[word.text.size()] == ' ';
      if (EqualsIgnoringAsciiCase(line, word.text) ||
          (connect && EqualsIgnoringAsciiCase(line.substr(0, word.text.size()), word.text))) {
        answer.code = word.code;
        break;
      }
    }
  }
  if (answer.code) answer.kind = ModemAnswer::Kind::kResult;
  return answer;
}

void ModemAnswerReader::Feed(std::string_view bytes, std::vector<ModemAnswer>& out) {
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!TrimBlanks(m_partial).empty()) out.push_back(Classify(m_partial));
      m_partial.clear();
      continue;
    }
    // NUL and other control bytes are line noise, never part of an answer.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') continue;
    if (m_partial.size() < kMaxLine) m_partial += c;
  }
}

}  // namespace beepline
