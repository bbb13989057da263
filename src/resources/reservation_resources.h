// Reserved sending: the time dialog (130), the caution (133) and the
// waiting window (128), with their ids, timer and messages.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

// ---- the time dialog ----
inline constexpr int kIddReserveSettings = 130;
inline constexpr int kIdcReserveHour = 163;
inline constexpr int kIdcReserveMinute = 164;
inline constexpr int kIdcReserveAppEnd = 166;    // "送信後終了"
inline constexpr int kIdcReserveSaveTime = 167;  // "発信時刻保存"

// ---- the caution ----
inline constexpr int kIddReserveCaution = 133;
inline constexpr int kIdcCautionNoMore = 170;  // "次回からこのメッセージを表示しない"

// ---- the waiting window ----
inline constexpr int kIddReserveWait = 128;
inline constexpr int kIdcReserveWaitTime = 164;  // the reserved time, "HH:MM"
inline constexpr int kTimerReserve = 8;
inline constexpr int kReservePeriodMs = 10000;

extern const window::DialogTemplate kReserveSettingsTemplate;
extern const window::DialogTemplate kReserveCautionTemplate;
extern const window::DialogTemplate kReserveWaitTemplate;

// The ranges of the two edits.
inline constexpr int kReserveHourMax = 23;
inline constexpr int kReserveMinuteMax = 59;

// After a reserved send that went out and left the program running (UTF-8).
inline constexpr std::string_view kStrReservedSendDone = "送信処理を終了しました。";

}  // namespace beepline::res
