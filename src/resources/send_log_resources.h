// The send log: its messages.
#pragma once

#include <string_view>

namespace beepline::res {

inline constexpr std::string_view kStrLogTooLarge =
    "ＬＯＧファイルのサイズが大きくなりました。\n整理して下さい。";
inline constexpr std::string_view kStrLogCannotOpen =
    "ＬＯＧファイルをオープンできません。\n新しいＬＯＧファイルを作成します。";
// Neither the old file nor a new one could be written; the lines stay pending.
inline constexpr std::string_view kStrLogNotWritten = "ＬＯＧファイルに書き込めませんでした。";
inline constexpr std::string_view kStrEditorNotFound = "ファイルが見つかりませんでした。";
// The desktop has no program to show the log; the log's path follows.
inline constexpr std::string_view kStrNoLogViewer =
    "ログを表示できるプログラムが見つかりませんでした。";

}  // namespace beepline::res
