// Message(): the CP932 bytes of a message written in UTF-8; and the messages
// that several windows show.
#pragma once

#include <string>
#include <string_view>

namespace beepline::res {

// Shown when no window timer can be had.
inline constexpr std::string_view kStrNoTimer = "ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。";

// The CP932 bytes of a message, converted once and kept for the run.
const std::string& Message(std::string_view utf8);

}  // namespace beepline::res
