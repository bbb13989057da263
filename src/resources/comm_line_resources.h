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
// The device chosen in the modem settings cannot be opened: %1 the COM
// port, %2 the device behind it.
inline constexpr std::string_view kStrChosenDeviceOpenFailed =
    "%1 (%2) がオープンできません\n別のﾃﾞﾊﾞｲｽを選択してください。";
// A command line could not be written to the modem.
inline constexpr std::string_view kStrLineError = "エラーです。\n回線を初期化できません。";

}  // namespace beepline::res
