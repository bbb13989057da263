// The serial line's messages.
#pragma once

#include <string_view>

namespace beepline::res {

// The serial line cannot be opened or set up.
inline constexpr std::string_view kStrPortOpenFailed =
    "COMポートがオープンできません\n設定を変更し再起動してください。";
// A command line could not be written to the modem.
inline constexpr std::string_view kStrLineError = "エラーです。\n回線を初期化できません。";

}  // namespace beepline::res
