// The page queue in the window: the list of its jobs (template 140), its
// ids, timer and texts, and the words of the status bar's queue pane.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddQueueList = 140;
inline constexpr int kIdcQueueHeader = 210;  // the columns' names
inline constexpr int kIdcQueueJobs = 211;    // one row per job
inline constexpr int kIdcQueueCancel = 212;  // "取消(&C)"
inline constexpr int kIdcQueueResend = 213;  // "再送(&R)"
inline constexpr int kIdcQueueNote = 214;    // the list cannot be read
inline constexpr int kTimerQueueList = 11;   // the list read again while it is open
inline constexpr int kQueueListPeriodMs = 2000;

extern const window::DialogTemplate kQueueListTemplate;

// The states as the list names them.
inline constexpr std::string_view kStrJobQueued = "送信待ち";
inline constexpr std::string_view kStrJobWaiting = "再試行待ち";
inline constexpr std::string_view kStrJobDialling = "送信中";
inline constexpr std::string_view kStrJobSent = "送信済み";
inline constexpr std::string_view kStrJobFailed = "失敗";
inline constexpr std::string_view kStrJobPossiblySent = "未確認";
inline constexpr std::string_view kStrJobCancelled = "取消";

// The questions and answers of the two buttons.
inline constexpr std::string_view kStrConfirmCancelJob = "このﾍﾟｰｼﾞの送信を取り消しますか？";
inline constexpr std::string_view kStrConfirmResendJob =
    "このﾍﾟｰｼﾞは送信された可能性があります。\nもう一度送信しますか？";
inline constexpr std::string_view kStrJobChanged =
    "このﾍﾟｰｼﾞは状態が変わったため、操作できません。";
inline constexpr std::string_view kStrQueueUnreadable = "送信待ちの一覧を読めません。";

// The status bar's queue pane: how many wait, the page on the line, how
// many failed (in the last 24 hours) or are possibly sent, and a line that
// a Beepline sender had when the window looked.
inline constexpr std::string_view kStrPaneWaiting = "待ち";
inline constexpr std::string_view kStrPaneOnLine = "送信中:";
inline constexpr std::string_view kStrPaneFailed = "失敗";
inline constexpr std::string_view kStrPanePossiblySent = "未確認";
inline constexpr std::string_view kStrPaneLineBusy = "回線使用中";

}  // namespace beepline::res
