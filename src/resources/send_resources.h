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

// The window's turn at the port before a send (template 117, the look of
// 116): its status line, the look at the port while another page is on the
// line, and the wait for the modem's answer to its reset.
inline constexpr int kIddLineTurn = 117;
inline constexpr int kIdcLineTurnStatus = 134;
inline constexpr int kTimerLineTurn = 9;  // the port looked at again
inline constexpr int kLineTurnPeriodMs = 500;
inline constexpr int kTimerResetOver = 10;   // the reset's wait is over
inline constexpr int kTimerResetListen = 6;  // the modem's answer looked for

extern const window::DialogTemplate kLineTurnTemplate;

// The status line while a Beepline sender (the queue's runner, say) has the
// port, and while the modem answers its reset.
inline constexpr std::string_view kStrStatusLineBusy = "他のﾍﾟｰｼﾞを送信中";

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

// No result from the modem to the dial by the moment of the codes: the
// call has been hung up. With pauses in the dial (commas of the number or of
// the outside-line prefix) that last as long as the waiting time or longer,
// the dial cannot have finished by then.
inline constexpr std::string_view kStrDialUnanswered =
    "モデムからダイヤルの応答がありません。\n送信を中止します。";
inline constexpr std::string_view kStrDialUnfinished =
    "ダイヤルのポーズが待機時間より長いため、\nダイヤルが終わる前にメッセージを送る時刻になりました"
    "。\n"
    "送信を中止します。";

// The codes went out, but the modem did not confirm them: the message may
// have reached the pager, and it is not logged. The modem gave no result,
// answered a failure (%1), or the line failed after the codes.
inline constexpr std::string_view kStrPossiblySentNoAnswer =
    "モデムからメッセージ送信の応答がありません。\nメッセージは送信された可能性があります。";
inline constexpr std::string_view kStrPossiblySentAnswered =
    "メッセージ送信後にモデムが %1 を返しました。\nメッセージは送信された可能性があります。";
inline constexpr std::string_view kStrPossiblySentLineFailed =
    "メッセージ送信後に回線が使えなくなりました。\nメッセージは送信された可能性があります。";

// The final messages of a send from the send command.
inline constexpr std::string_view kStrSendDone = "送信を終了しました。";
inline constexpr std::string_view kStrSendCancelled = "送信をキャンセルしました。";

}  // namespace beepline::res
