// The send (template 116 and the road of one send): ids, timers, the status
// line and the messages.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddSendSequence = 116;
inline constexpr int kIdcSendStatus = 134;  // the status line of the running step

// Its timers, each used once: the dial step after the pause, the message
// step after the alert wait, the disconnect step after the hang-up wait.
inline constexpr int kTimerDisconnect = 3;
inline constexpr int kTimerDial = 4;
inline constexpr int kTimerMessage = 5;
// While the modem answers: the look at its answers, every 100 ms.
inline constexpr int kTimerListen = 6;
inline constexpr int kListenPeriodMs = 100;

extern const window::DialogTemplate kSendSequenceTemplate;

// The status line, one text per step.
inline constexpr std::string_view kStrStatusInitialising = "初期化中";
inline constexpr std::string_view kStrStatusDialling = "ダイヤル中";
inline constexpr std::string_view kStrStatusSendingMessage = "メッセージ送信中";
inline constexpr std::string_view kStrStatusDisconnecting = "切断処理中";

// The encoder could not build or dial the message.
inline constexpr std::string_view kStrUnsendableMessage =
    "送信できない文字がメッセージに含まれます。";

// The modem answered a failure (BUSY, NO DIALTONE, NO CARRIER, NO ANSWER or
// ERROR, for %1) during a send: the call has been hung up.
inline constexpr std::string_view kStrModemAnswered =
    "モデムが %1 を返しました。\n送信を中止します。";

// The final messages of a send from the send command.
inline constexpr std::string_view kStrSendDone = "送信を終了しました。";
inline constexpr std::string_view kStrSendCancelled = "送信をキャンセルしました。";

}  // namespace beepline::res
