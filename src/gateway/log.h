// The gateway's log lines on standard error. What a peer sent is data: it
// is shown escaped (control bytes and bytes that are no UTF-8 as \xHH),
// never used as a format, so "%n%s" from a peer is logged as those bytes.
#pragma once

#include <string>
#include <string_view>

namespace beepline::gateway {

// text with every byte below 0x20, 0x7F, a backslash and every byte that is
// not part of valid UTF-8 written as \xHH (a backslash as \\).
std::string EscapeForLog(std::string_view text);

// Writes "beepline-gateway: " + line + "\n" to standard error in one write;
// line is written as it is (callers escape what came from a peer).
void LogLine(std::string_view line);

}  // namespace beepline::gateway
