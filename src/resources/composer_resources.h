// The composer form's resources: the initial rows of its two fixed-message
// lists, the region labels of the status bar and the form's messages.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace beepline::res {

// The rows that the two drop-down lists of form 101 hold when the form is
// created, CP932 (pager text, so half-width only). They stay until the first
// clock tick, when the form rebuilds the lists from the settings.
//
// NTT DoCoMo (110), 60 rows: the common messages, business list A, and the
// bare placeholders of the user-defined messages 40 to 69.
std::span<const std::string_view> NttFixedTemplateRows();
// Tele Message (112), 50 rows: the fixed messages of both display modes, the
// Tokyo phrases, and the bare placeholders of the self-made messages 31 to 50.
std::span<const std::string_view> TeleFixedTemplateRows();

// The status bar's region label for TeleMsgNo 0 to 3 (every other value is
// shown as 3). Eight characters each, blank-padded, ASCII.
inline constexpr std::array<std::string_view, 4> kRegionLabels = {
    "TOKYO   ",  // 0 Tokyo
    "TYUUBU  ",  // 1 Chubu
    "KANSAI  ",  // 2 Kansai
    "USER SET",  // 3 other: commands typed by the user
};

// The counter label: the count followed by the carrier's limit, or the error.
inline constexpr std::string_view kCounterNttSuffix = "/24";
inline constexpr std::string_view kCounterTeleSuffix = "/30";
inline constexpr std::string_view kCounterError = "ERROR";

// Messages of the send command (UTF-8; res::Message gives CP932).
inline constexpr std::string_view kStrCallOnly = "ﾒｯｾｰｼﾞがありません。\n呼び出しだけを行いますか？";

}  // namespace beepline::res
