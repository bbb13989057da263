// The line loop both modes of beepline-encode share: request lines from
// standard input, one answer line each on standard output.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace beepline::tools {

// No request is longer than a few dozen bytes; a longer line is refused
// rather than held in memory whole.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
inline constexpr std::size_t kBufferSize = 64 * 1024;

// Writes out to standard output and empties it; false (with a line on
// stderr) when it cannot, on a full disk for example.
bool WriteAll(std::string& out);

// Reads standard input in blocks and calls answer(line, out) for every line
// (without its "\n"; a CR before it is left to answer), or answers
// "ERROR\tline too long" for a line longer than kMaxLineLength. A last line
// without its line end still counts. Output is flushed before every read
// that may wait, so a program that talks to the tool through pipes gets each
// answer before it sends the next line; beforeFlush() runs just before each
// flush. Returns the exit status: 0, or 1 when standard input or output
// failed.
template <typename Answer, typename BeforeFlush>
int AnswerLines(Answer answer, BeforeFlush beforeFlush) {
  std::string buffer(kBufferSize, '\0');
  std::string pending;    // the start of a line that continues in the next block
  bool overlong = false;  // the pending line has grown past kMaxLineLength and was dropped
  std::string out;
  out.reserve(2 * kBufferSize);

  // Answers the line that ends with tail (the bytes before its line end).
  auto endLine = [&](std::string_view tail) {
    std::string_view line = tail;
    if (!pending.empty() && !overlong) {
      pending.append(tail);
      line = pending;
    }
    if (overlong || line.size() > kMaxLineLength) {
      out += "ERROR\tline too long\n";
    } else {
      answer(line, out);
    }
    pending.clear();
    overlong = false;
  };
  auto flush = [&] {
    beforeFlush();
    return WriteAll(out);
  };

  for (;;) {
    if (!flush()) return 1;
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
      if (out.size() >= kBufferSize && !flush()) return 1;
    }
    if (!overlong) pending.append(block);
    if (pending.size() > kMaxLineLength) {
      overlong = true;
      pending.clear();
    }
  }
  if (!pending.empty() || overlong) endLine({});
  return flush() ? 0 : 1;
}

}  // namespace beepline::tools
