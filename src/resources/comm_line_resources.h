// The serial line's messages.
#pragma once

#include <string_view>

namespace beepline::res {

// The serial line cannot be opened or set up.
inline constexpr std::string_view kStrPortOpenFailed =
    "COMポートがオープンできません\n設定を変更し再起動してください。";
// The line after it when no device has been chosen for the port yet.
inline constexpr std::string_view kStrChooseDeviceHint =
    "接続するデバイスは「設定」メニューの「ﾓﾃﾞﾑ/送信の設定」で選べます。";
// A command line could not be written to the modem.
inline constexpr std::string_view kStrLineError = "エラーです。\n回線を初期化できません。";

}  // namespace beepline::res
