// Shift-JIS (code page 932) text helpers.
//
// Every string inside Beepline is CP932 bytes in a std::string, and every
// length, cut and pad counts bytes. Conversion to and from UTF-8 happens only
// at the edges: the window backends, the resources and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace beepline::sjis {

// "〓", what a character that CP932 cannot hold becomes. The encoder has no
// code for it, so such a message is rejected instead of sent wrong.
inline constexpr std::string_view kGeta = "\x81\xAC";

// UTF-8 to CP932; every character CP932 cannot hold (and every malformed
// UTF-8 sequence) becomes kGeta.
std::string FromUtf8(std::string_view utf8);

// FromUtf8 for text of ASCII and half-width katakana only, the text the
// program deals with, into out, which has room for utf8.size() bytes (the
// CP932 form is never longer): the number of bytes written when utf8 is such
// text, which makes it well-formed UTF-8 too; nothing, with out unspecified,
// at the first character of any other kind.
std::optional<std::size_t> HalfWidthFromUtf8(std::string_view utf8, char* out);

// CP932 to UTF-8; a byte sequence that is not CP932 becomes U+FFFD.
std::string ToUtf8(std::string_view cp932);

// True when b starts a two-byte CP932 character.
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Where the character that starts at text[i] ends: two bytes on from a lead
// byte, one from any other byte or a lead byte that ends the text.
constexpr std::size_t NextCharacter(std::string_view text, std::size_t i) {
  return i + (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1);
}

// The first n bytes of text (all of it when it is shorter).
constexpr std::string_view Left(std::string_view text, std::size_t n) { return text.substr(0, n); }

// text padded with blanks to width bytes; a longer text is returned whole.
std::string PadRight(std::string_view text, std::size_t width);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  consteval std::size_t size() const { return N - 1; }
};

// Decodes one UTF-8 character at text[i], advancing i. Throws (a compile
// error in a constant expression) on malformed input.
consteval char32_t DecodeUtf8(const char* text, std::size_t size, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xF0) == 0xE0 && i + 2 < size + 1) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) throw "malformed UTF-8";
    i += 3;
    return (char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | char32_t{b2 & 0x3Fu};
  }
  throw "only ASCII and half-width katakana are allowed here";
}

// CP932 byte of an ASCII or half-width katakana character; anything else is
// a compile error.
consteval char HalfWidthByte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0xFF61 && c <= 0xFF9F) return static_cast<char>(0xA1 + (c - 0xFF61));
  throw "only ASCII and half-width katakana are allowed here";
}

template <Utf8Literal S>
consteval std::size_t HalfWidthLength() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < S.size(); ++n) {
    HalfWidthByte(DecodeUtf8(S.bytes, S.size(), i));
  }
  return n;
}

template <Utf8Literal S>
consteval auto ToHalfWidth() {
  std::array<char, HalfWidthLength<S>() + 1> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < S.size();) out[n++] = HalfWidthByte(DecodeUtf8(S.bytes, S.size(), i));
  return out;
}

template <Utf8Literal S>
inline constexpr auto kHalfWidthStorage = ToHalfWidth<S>();

}  // namespace detail

namespace literals {

// "ｶｲｼｬﾆTEL"_hw is the CP932 bytes of a half-width literal, made at compile
// time. A full-width or other non-half-width character does not compile.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_hw() {
  return {detail::kHalfWidthStorage<S>.data(), detail::kHalfWidthStorage<S>.size() - 1};
}

}  // namespace literals

}  // namespace beepline::sjis
