// The send sequence dialog (template 116) and the send log: ids, timers,
// messages and the log's header.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

// ---- the send sequence dialog ----
inline constexpr int kIddSendSequence = 116;
inline constexpr int kIdcSendStatus = 134;  // the status line of the running step

// Its timers, each used once: the dial step after the pause, the message
// step after the alert wait, the disconnect step after the hang-up wait.
inline constexpr int kTimerDisconnect = 3;
inline constexpr int kTimerDial = 4;
inline constexpr int kTimerMessage = 5;

extern const window::DialogTemplate kSendSequenceTemplate;

// The status line, one text per step.
inline constexpr std::string_view kStrStatusInitialising = "初期化中";
inline constexpr std::string_view kStrStatusDialling = "ダイヤル中";
inline constexpr std::string_view kStrStatusSendingMessage = "メッセージ送信中";
inline constexpr std::string_view kStrStatusDisconnecting = "切断処理中";

// The encoder could not build or dial the message.
inline constexpr std::string_view kStrUnsendableMessage =
    "送信できない文字がメッセージに含まれます。";

// The final messages of a send from the send command.
inline constexpr std::string_view kStrSendDone = "送信を終了しました。";
inline constexpr std::string_view kStrSendCancelled = "送信をキャンセルしました。";

// ---- the send log ----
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
