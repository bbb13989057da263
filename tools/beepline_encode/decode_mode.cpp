#include "tools/beepline_encode/decode_mode.h"

#include <string>
#include <string_view>

#include "shared/sjis.h"
#include "tools/beepline_encode/line_input.h"

namespace beepline::tools {
namespace {

// UTF-8 of CP932 text. ASCII and half-width katakana (all that a pager
// shows unless a user wording holds more) are converted here; anything else
// goes through the converter.
void AppendUtf8(std::string_view cp932, std::string& out) {
  for (const char c : cp932) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && (b < 0xA1 || b > 0xDF)) {
      out += sjis::ToUtf8(cp932);
      return;
    }
  }
  for (const char c : cp932) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // U+FF61..U+FF9F: EF BD A1..BF, EF BE 80..9F
      const unsigned code = 0xFF61 + (b - 0xA1);
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
}

void DecodeLine(std::string_view line, const AppSettings& settings, PagerProfile pager,
                std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 2 || (line[0] != '0' && line[0] != '1') || line[1] != '\t') {
    out += "ERROR\texpected CARRIER (0 or 1), a tab and the code string\n";
    return;
  }
  pager.carrier = line[0] == '0' ? Carrier::kNttDocomo : Carrier::kTeleMessage;
  thread_local DecodedMessage m;
  DecodePagerCode(line.substr(2), pager, settings, m);
  out += m.readable ? "OK\t" : "UNREADABLE\t";
  AppendUtf8(m.display, out);
  if (!m.readable) {
    out += '\t';
    out += m.reason;
  }
  out += '\n';
}

}  // namespace

int RunDecode(const AppSettings& settings, const PagerProfile& pager) {
  return AnswerLines(
      [&](std::string_view line, std::string& out) { DecodeLine(line, settings, pager, out); },
      [] {});
}

}  // namespace beepline::tools
