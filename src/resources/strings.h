// The program's own messages, in UTF-8 as written; Message() gives CP932.
#pragma once

#include <string>
#include <string_view>

namespace beepline::res {

// Shown when no window timer can be had.
inline constexpr std::string_view kStrNoTimer = "ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。";
// The same where a clock is concerned.
inline constexpr std::string_view kStrNoClockTimer =
    "ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。\n時刻表示できません。";
// The serial line cannot be opened or set up.
inline constexpr std::string_view kStrPortOpenFailed =
    "COMポートがオープンできません\n設定を変更し再起動してください。";
// A command line could not be written to the modem.
inline constexpr std::string_view kStrLineError = "エラーです。\n回線を初期化できません。";
// The help page could not be opened.
inline constexpr std::string_view kStrNoHelp = "ヘルプを開けませんでした。";

// The CP932 bytes of a message, converted once and kept for the run.
const std::string& Message(std::string_view utf8);

}  // namespace beepline::res
