// CP932 text in Qt widgets: the only place where the program's bytes meet
// UTF-16.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace beepline::qt {

// What a widget shows for CP932 bytes (through glibc iconv, never Qt's own
// codecs, so 0x5C stays "\" and 0x7E stays "~"). Each byte that is not part
// of CP932 text shows as "〓".
QString ToQString(std::string_view cp932);

// The CP932 bytes of what the user typed; a character CP932 cannot hold
// becomes "〓".
std::string FromQString(const QString& text);

// The widget position (UTF-16 index) of a byte offset into cp932. An offset
// inside a two-byte character counts as the start of that character; one
// past the end counts as the end.
int QtPosition(std::string_view cp932, int byteOffset);

// The CP932 byte offset of a widget position in text.
int ByteOffset(const QString& text, int position);

}  // namespace beepline::qt
