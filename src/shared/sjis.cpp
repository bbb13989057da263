#include "shared/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace beepline::sjis {
namespace {

// glibc's "SHIFT_JIS" maps 0x5C to "¥" and 0x7E to "‾"; "CP932" keeps them
// as "\" and "~", which is what the program's text means.
constexpr const char* kCp932 = "CP932";

class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts input, calling skip(rest) at every sequence that cannot be
  // converted; it returns how many input bytes to skip. The whole input goes
  // to iconv in one call, into room for maxGrowth output bytes per input
  // byte: glibc converts UTF-8 and CP932 in two steps through its internal
  // form, and a small output buffer that fills makes it redo that work, so
  // that the cost per byte grew with the line's length.
  template <typename OnError>
  std::string Run(std::string_view input, std::string_view replacement, std::size_t maxGrowth,
                  OnError skip) {
    std::string out;
    if (m_cd == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(input.size() * maxGrowth);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      const std::size_t rc = iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
      used = static_cast<std::size_t>(dst - out.data());
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        // Only when maxGrowth was too small: make room and go on.
        out.resize(out.size() * 2 + 16);
        continue;
      }
      // EILSEQ or EINVAL: an unconvertible or cut-off sequence.
      const std::size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
      in += n;
      inLeft -= n;
      if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + 16);
      out.replace(used, replacement.size(), replacement);
      used += replacement.size();
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t m_cd;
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

// The CP932 byte of EF B b2 (B from BC to BF) at (B & 3) << 6 | (b2 & 0x3F),
// or 0: EF BD A1..EF BD BF (U+FF61..U+FF7F) are 0xA1..0xBF, EF BE 80..EF
// BE 9F (U+FF80..U+FF9F) are 0xC0..0xDF.
constexpr std::array<unsigned char, 256> kHalfWidthAfterEf = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned b2 = 0xA1; b2 <= 0xBF; ++b2) {
    table[(0xBDU & 3U) << 6 | (b2 & 0x3FU)] = static_cast<unsigned char>(b2);
  }
  for (unsigned b2 = 0x80; b2 <= 0x9F; ++b2) {
    table[(0xBEU & 3U) << 6 | (b2 & 0x3FU)] = static_cast<unsigned char>(b2 + 0x40);
  }
  return table;
}();

}  // namespace

// ASCII stays as it is in CP932, and U+FF61..U+FF9F (EF BD A1..EF BE 9F)
// is 0xA1..0xDF.
std::optional<std::size_t> HalfWidthFromUtf8(std::string_view utf8, char* out) {
  char* dst = out;
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = in + utf8.size();
  while (end - in >= 3) {
    const unsigned b0 = in[0];
    if (b0 < 0x80) {
      *dst++ = static_cast<char>(b0);
      ++in;
      continue;
    }
    // EF BC..BF followed by a trail byte: the byte from the table, 0 for
    // the sequences that are no half-width katakana. One table look-up, not
    // a branch on the middle byte, which random text takes either way half
    // the time.
    const unsigned b1 = in[1];
    const unsigned b2 = in[2];
    const unsigned char byte = kHalfWidthAfterEf[(b1 & 0x03U) << 6 | (b2 & 0x3FU)];
    if ((b0 != 0xEF) | ((b1 & 0xFCU) != 0xBC) | ((b2 & 0xC0U) != 0x80) | (byte == 0)) {
      return std::nullopt;
    }
    *dst++ = static_cast<char>(byte);
    in += 3;
  }
  // The last one or two bytes can only be ASCII.
  for (; in < end; ++in) {
    if (*in >= 0x80) return std::nullopt;
    *dst++ = static_cast<char>(*in);
  }
  return static_cast<std::size_t>(dst - out);
}

std::string FromUtf8(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  if (const std::optional<std::size_t> length = HalfWidthFromUtf8(utf8, out.data())) {
    out.resize(*length);
    return out;
  }
  thread_local Converter converter(kCp932, "UTF-8");
  // A CP932 character is never longer than its UTF-8 form, and "〓" (two
  // bytes) replaces a sequence of at least one byte.
  return converter.Run(utf8, kGeta, 2, Utf8SequenceLength);
}

std::string ToUtf8(std::string_view cp932) {
  thread_local Converter converter("UTF-8", kCp932);
  // Skip one byte only: the byte after a bad lead byte may be a character.
  // One CP932 byte becomes at most three UTF-8 bytes, and so does a bad one.
  return converter.Run(cp932, "\xEF\xBF\xBD", 3, [](std::string_view) -> std::size_t { return 1; });
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace beepline::sjis
