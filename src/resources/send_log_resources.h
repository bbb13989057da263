// The send log: its messages and the header of a new file.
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

// The two header lines at the top of a new or empty log, without line ends.
// The dash groups are 8, 8, 20, 5 and 43 wide; each label starts above its group.
inline constexpr std::string_view kLogHeaderLabels =
    "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE";
inline constexpr std::string_view kLogHeaderRule =
    "-------- -------- -------------------- ----- -------------------------------------------";

}  // namespace beepline::res
