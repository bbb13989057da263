// The composer form (template 101): its ids, its clock timer, its template,
// the region labels of the status bar and the form's messages.
#pragma once

#include <array>
#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddForm = 101;
inline constexpr int kIdcNttRadio = 102;
inline constexpr int kIdcTeleRadio = 103;
inline constexpr int kIdcSend = 104;
inline constexpr int kIdcClear = 106;
inline constexpr int kIdcRecipient = 107;
inline constexpr int kIdcNumber = 108;
inline constexpr int kIdcMessage = 109;
inline constexpr int kIdcNttFixed = 110;
inline constexpr int kIdcAddFixed = 111;
inline constexpr int kIdcTeleFixed = 112;
inline constexpr int kIdcTest = 113;
inline constexpr int kIdcCounter = 114;
inline constexpr int kIdcSavedList = 115;
inline constexpr int kIdcPhoneBook = 127;
inline constexpr int kIdcNumeric = 130;
inline constexpr int kIdcClock = 137;
inline constexpr int kIdcGroupBusiness = 145;
inline constexpr int kIdcGroupPersonal = 146;
inline constexpr int kIdcGroupFace = 147;
inline constexpr int kIdcReserve = 165;
inline constexpr int kIdcGroupIllustration = 168;
inline constexpr int kIdcGroupNone = 169;
inline constexpr int kIdcTeleNormal = 189;
inline constexpr int kIdcTeleExpanded = 190;

// The radio groups in template order: the carrier radios by Carrier, and
// the group and mode radios, whose index + 1 is the NttPagerGroup or
// TeleDisplayMode of a radio. The ids are not one range (165 lies between
// 147 and 168).
inline constexpr std::array<int, 2> kCarrierRadios = {kIdcNttRadio, kIdcTeleRadio};
inline constexpr std::array<int, 5> kNttGroupRadios = {
    kIdcGroupBusiness, kIdcGroupPersonal, kIdcGroupFace, kIdcGroupIllustration, kIdcGroupNone};
inline constexpr std::array<int, 2> kTeleModeRadios = {kIdcTeleNormal, kIdcTeleExpanded};

// The clock of label 137, once a second.
inline constexpr int kTimerClock = 1;
// The desktop's viewer started on the log or the help, watched until it has
// found a program to show the file (or found none).
inline constexpr int kTimerViewers = 9;

extern const window::DialogTemplate kFormTemplate;

// The status bar's region label for TeleMsgNo 0 to 3 (every other value is
// shown as 3). Eight characters each, blank-padded, ASCII.
inline constexpr std::array<std::string_view, 4> kRegionLabels = {
    "TOKYO   ",  // 0 Tokyo
    "TYUUBU  ",  // 1 Chubu
    "KANSAI  ",  // 2 Kansai
    "USER SET",  // 3 other: commands typed by the user
};

// The counter label when the message has no code (else the count and the
// carrier's limit, "12/24").
inline constexpr std::string_view kCounterError = "ERROR";

// No timer for the clock (UTF-8; res::Message gives CP932).
inline constexpr std::string_view kStrNoClockTimer =
    "ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。\n時刻表示できません。";

// The status bar's message the first time typed or pasted text is converted
// in a run: what was converted (joined by "、" when several kinds come at
// once), then "変換しました。".
inline constexpr std::string_view kStrConvertedFullWidth = "全角文字を半角に";
inline constexpr std::string_view kStrConvertedHiragana = "ひらがなを半角ｶﾀｶﾅに";
inline constexpr std::string_view kStrConvertedLowerCase = "小文字を大文字に";
inline constexpr std::string_view kStrConvertedJoin = "、";
inline constexpr std::string_view kStrConverted = "変換しました。";

// Messages of the send command.
inline constexpr std::string_view kStrCallOnly = "ﾒｯｾｰｼﾞがありません。\n呼び出しだけを行いますか？";

}  // namespace beepline::res
