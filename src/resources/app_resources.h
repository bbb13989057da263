// The application shell's messages.
#pragma once

#include <string_view>

namespace beepline::res {

// The help page could not be opened; the page's path follows.
inline constexpr std::string_view kStrNoHelp = "ヘルプを開けませんでした。";

}  // namespace beepline::res
