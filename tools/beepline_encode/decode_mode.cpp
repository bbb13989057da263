#include "decode_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/profile/private_profile.h"
#include "shared/sjis.h"

namespace beepline::tools {
namespace {

// No code string is longer than a few dozen bytes; a longer line is refused
// rather than held whole.
constexpr std::size_t kMaxLineLength = 64 * 1024;
constexpr std::size_t kBufferSize = 64 * 1024;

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

// False (with a line on stderr) when standard output takes no more.
bool WriteAll(std::string& out) {
  errno = 0;
  if (!profile::WriteAllBytes(STDOUT_FILENO, out)) {
    std::fprintf(stderr, "beepline-encode: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  out.clear();
  return true;
}

}  // namespace

int RunDecode(const AppSettings& settings, const PagerProfile& pager) {
  std::string buffer(kBufferSize, '\0');
  std::string pending;    // the start of a line that continues in the next block
  bool overlong = false;  // the pending line grew past kMaxLineLength
  std::string out;
  auto endLine = [&](std::string_view tail) {
    if (overlong || pending.size() + tail.size() > kMaxLineLength) {
      out += "ERROR\tline too long\n";
    } else if (pending.empty()) {
      DecodeLine(tail, settings, pager, out);
    } else {
      pending.append(tail);
      DecodeLine(pending, settings, pager, out);
    }
    pending.clear();
    overlong = false;
  };
  for (;;) {
    if (!WriteAll(out)) return 1;
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "beepline-encode: cannot read standard input: %s\n",
                   std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    std::string_view block(buffer.data(), static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = block.find('\n')) != std::string_view::npos;) {
      endLine(block.substr(0, eol));
      block.remove_prefix(eol + 1);
      if (out.size() >= kBufferSize && !WriteAll(out)) return 1;
    }
    if (!overlong) pending.append(block);
    if (pending.size() > kMaxLineLength) {
      overlong = true;
      pending.clear();
    }
  }
  if (!pending.empty() || overlong) endLine({});
  return WriteAll(out) ? 0 : 1;
}

}  // namespace beepline::tools
