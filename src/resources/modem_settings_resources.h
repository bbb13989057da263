// The modem and line settings dialog (template 109): ids and template.
#pragma once

#include <array>
#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddModemSettings = 109;
inline constexpr int kIdcModemExtension = 110;    // outside-line prefix
inline constexpr int kIdcModemCkExtension = 111;  // "内線->外線"
inline constexpr int kIdcModemAlertTime = 112;    // NTT DoCoMo waiting time
inline constexpr int kIdcModemOffTime = 113;      // NTT DoCoMo disconnect time
inline constexpr int kIdcModemCom1 = 114;         // the port radios: 114, 115, 119, 120
inline constexpr int kIdcModemCom2 = 115;
inline constexpr int kIdcModemPulse = 116;  // the dialling radios: 116, 117
inline constexpr int kIdcModemTone = 117;
inline constexpr int kIdcModemExtCommand = 118;  // "前値ATｺﾏﾝﾄﾞ"
inline constexpr int kIdcModemCom3 = 119;
inline constexpr int kIdcModemCom4 = 120;
inline constexpr int kIdcModemAlertTime2 = 121;  // Tele Message waiting time
inline constexpr int kIdcModemOffTime2 = 122;    // Tele Message disconnect time
inline constexpr int kIdcModemNonSplit = 161;    // "非分割送信"
// The Linux device behind the checked COM port: the devices found, and the
// path itself (picked from the list or typed).
inline constexpr int kIdcModemDeviceList = 123;
inline constexpr int kIdcModemDevice = 124;

// The radios by CommPort (COM1 is 0) and by PhoneType (pulse is 0).
inline constexpr std::array<int, 4> kModemPortRadios = {kIdcModemCom1, kIdcModemCom2, kIdcModemCom3,
                                                        kIdcModemCom4};
inline constexpr std::array<int, 2> kModemDialRadios = {kIdcModemPulse, kIdcModemTone};

extern const window::DialogTemplate kModemSettingsTemplate;

// A port or dialling method from the file that no radio stands for is
// refused on OK until the user picks one (UTF-8).
inline constexpr std::string_view kStrChoosePort = "COM ﾎﾟｰﾄを選択してください。";
inline constexpr std::string_view kStrChooseDialling = "電話回線の種類を選択してください。";
// The device edit was left empty.
inline constexpr std::string_view kStrChooseDevice = "ﾃﾞﾊﾞｲｽを選択してください。";
// The commas of the outside-line prefix (%1 seconds, each as long as the
// prefix command's S8 sets) last the waiting time (%2 seconds) or longer:
// the dial would not have finished when the message is due.
inline constexpr std::string_view kStrPausesOutlastAlert =
    "ダイヤルのポーズ(%1 秒)が待機時間(%2 秒)以上あります。\n"
    "ダイヤルが終わる前にメッセージを送る時刻になり、送信できません。\n"
    "このまま設定しますか？";

}  // namespace beepline::res
