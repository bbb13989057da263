// What a Hayes modem sends back: its result codes and the echo of our lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beepline {

// The result codes a modem gives in words (V1) or as a number (V0).
enum class ResultCode {
  kOk,          // "OK", 0
  kConnect,     // "CONNECT" with or without a speed, 1, 5, 10 and above
  kRing,        // "RING", 2
  kNoCarrier,   // "NO CARRIER", 3
  kError,       // "ERROR", 4
  kNoDialtone,  // "NO DIALTONE" (or "NO DIAL TONE"), 6
  kBusy,        // "BUSY", 7
  kNoAnswer,    // "NO ANSWER", 8
};

// The word a modem in verbose mode gives for code: "OK", "BUSY", ...
std::string_view ResultWord(ResultCode code);

// The codes that say a call cannot go on: busy, no dial tone, no carrier,
// no answer, or a command the modem refused.
constexpr bool IsFailure(ResultCode code) {
  return code == ResultCode::kNoCarrier || code == ResultCode::kError ||
         code == ResultCode::kNoDialtone || code == ResultCode::kBusy ||
         code == ResultCode::kNoAnswer;
}

// One line that came from the modem.
struct ModemAnswer {
  enum class Kind {
    kResult,  // a result code
    kEcho,    // the modem repeating a command line ("AT...")
    kOther,   // anything else: register values, banners, noise
  };
  Kind kind = Kind::kOther;
  std::optional<ResultCode> code;  // kResult only
  std::string text;                // the line without its line end and blanks around it

  bool operator==(const ModemAnswer&) const = default;
};

// Cuts the bytes from the modem into lines and tells what each is. A line
// ends at CR or LF (a numeric result ends at CR alone); empty lines are
// dropped, and a line that has not ended yet waits for the next bytes. A
// line that starts with "AT" (either case) or "A/" is an echo; otherwise a
// result word or a number of a result code is a result, and anything else
// is other. Lines longer than kMaxLine bytes are cut there, so that noise
// on the line never grows without bound.
class ModemAnswerReader {
 public:
  static constexpr std::size_t kMaxLine = 256;

  // Appends the lines that bytes complete to out.
  void Feed(std::string_view bytes, std::vector<ModemAnswer>& out);
  // Forgets a line begun but not ended.
  void Clear() { m_partial.clear(); }

  // What one whole line is.
  static ModemAnswer Classify(std::string_view line);

 private:
  std::string m_partial;
};

}  // namespace beepline
