// CP932 text in Qt widgets: the only place where the program's bytes meet
// UTF-16.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace beepline::qt {

// What a byte that is not part of CP932 text shows as: "･", the half-width
// katakana middle dot (the half-width form of the mark the Japanese system
// shows for a byte it has no character for). It is one column wide and one
// byte of CP932 itself, so the padded columns of a phone book entry stay
// where its bytes put them, and widget positions and byte offsets agree. A
// wide "〓" would push the rest of the row one column to the right; "?"
// would read as a question mark typed in a message.
inline constexpr QChar kNoTextMark{0xFF65};

// What a widget shows for CP932 bytes (through glibc iconv, never Qt's own
// codecs, so 0x5C stays "\" and 0x7E stays "~"). Each byte that is not part
// of CP932 text shows as one kNoTextMark.
QString ToQString(std::string_view cp932);

// The CP932 bytes of what the user typed; a character CP932 cannot hold
// becomes "〓". (A kNoTextMark shown for a bad byte and typed over comes
// back as the mark's own byte, 0xA5.)
std::string FromQString(const QString& text);

// The widget position (UTF-16 index) of a byte offset into cp932. An offset
// inside a two-byte character counts as the start of that character; one
// past the end counts as the end.
int QtPosition(std::string_view cp932, int byteOffset);

// The CP932 byte offset of a widget position in text.
int ByteOffset(const QString& text, int position);

}  // namespace beepline::qt
