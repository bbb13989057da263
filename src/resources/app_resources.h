// The application shell's messages.
#pragma once

#include <string_view>

namespace beepline::res {

// The help page could not be opened; the page's path follows.
inline constexpr std::string_view kStrNoHelp = "ヘルプを開けませんでした。";

// A second start on a settings file that a running Beepline holds.
inline constexpr std::string_view kStrAlreadyRunning = "Beepline は既にこの設定ﾌｧｲﾙで実行中です。";

}  // namespace beepline::res
