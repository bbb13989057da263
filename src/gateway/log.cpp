/*
 * Builds the gateway's log lines and writes them to standard error. LogLine escapes nothing
 * itself, so a caller passes peer data through EscapeForLog first.
 */
#include "gateway/log.h"

#include <unistd.h>

#include <cerrno>

#include "shared/utf8.h"

namespace beepline::gateway {

std::string EscapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Doubled, so that a peer's literal \x41 cannot be mistaken for an escaped byte.
      if (byte == '\\') {
        out += "\\\\";
      } else if (byte < 0x20 || byte == 0x7F) {
        escape(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    // A multi-byte character goes through whole when it is valid UTF-8.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    const std::string_view piece = text.substr(i, length);
    // Utf8ErrorAt gives the size when there is no error. A sequence cut off by the end of the text
    // fails the size test, and its bytes are escaped one by one.
    if (length > 1 && piece.size() == length && Utf8ErrorAt(piece) == piece.size()) {
      out += piece;
      i += length;
    } else {
      escape(byte);
      ++i;
    }
  }
  return out;
}

void LogLine(std::string_view line) {
  std::string whole = "beepline-gateway: ";
  whole += line;
  whole += '\n';
  std::size_t done = 0;
  while (done < whole.size()) {
    // A short write goes on from where it stopped; on an error other than EINTR the rest of the
    // line is dropped.
    const ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace beepline::gateway
