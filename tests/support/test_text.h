// Test helpers for CP932 text: tests write UTF-8 and compare CP932 bytes.
#pragma once

#include <string>
#include <string_view>

#include "shared/sjis.h"

namespace beepline::test {

// The CP932 bytes of a UTF-8 literal.
inline std::string Sj(std::string_view utf8) { return sjis::FromUtf8(utf8); }

// UTF-8 of CP932 bytes, for readable failure messages.
inline std::string U8(std::string_view cp932) { return sjis::ToUtf8(cp932); }

// True when part stands somewhere in text.
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace beepline::test
