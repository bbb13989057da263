// What bell.log holds after the sends the send log tests make: its header
// and two lines of a typed number, NTT DoCoMo, message "ｱｲｳ", at kLogStart.
#pragma once

#include <ctime>

namespace beepline::test {

// 2024-03-05 14:07:09 UTC.
inline constexpr std::time_t kLogStart = 1709647629;

inline constexpr const char* kLogHeader =
    "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE\r\n"
    "-------- -------- -------------------- ----- -------------------------------------------\r\n";

// The codes *11## and *12##.
inline constexpr const char* kLogLine11 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*11##)\r\n";
inline constexpr const char* kLogLine12 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*12##)\r\n";

}  // namespace beepline::test
