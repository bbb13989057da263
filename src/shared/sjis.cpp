#include "shared/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace beepline::sjis {
namespace {

// glibc's "SHIFT_JIS" maps 0x5C to "¥" and 0x7E to "‾"; "CP932" keeps them
// as "\" and "~", which is what the program's text means.
constexpr const char* kCp932 = "CP932";

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts input, calling onError(in, left) at every sequence that cannot
  // be converted; it returns how many input bytes to skip.
  template <typename OnError>
  std::string Run(std::string_view input, std::string_view replacement, OnError skip) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unconvertible or cut-off sequence.
      const std::size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
      in += n;
      inLeft -= n;
      out += replacement;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts text, at least 1.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t n = 1;
  if (b0 >= 0xF0) {
    n = 4;
  } else if (b0 >= 0xE0) {
    n = 3;
  } else if (b0 >= 0xC0) {
    n = 2;
  }
  // Never swallow a following character when the sequence is broken.
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

}  // namespace

std::string FromUtf8(std::string_view utf8) {
  thread_local Converter converter(kCp932, "UTF-8");
  return converter.Run(utf8, kGeta, Utf8SequenceLength);
}

std::string ToUtf8(std::string_view cp932) {
  thread_local Converter converter("UTF-8", kCp932);
  // Skip one byte only: the byte after a bad lead byte may be a character.
  return converter.Run(cp932, "\xEF\xBF\xBD", [](std::string_view) -> std::size_t { return 1; });
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace beepline::sjis
