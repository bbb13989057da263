// The phone book editor (template 110) and the phone book picker (111): ids,
// the picker's timer, templates and messages.
#pragma once

#include <array>
#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

// ---- the phone book editor "電話帳の設定" ----
inline constexpr int kIddPhoneBook = 110;
inline constexpr int kIdcBookNumber = 101;   // edit: the pager number
inline constexpr int kIdcBookEntries = 120;  // sorted list of the entries
inline constexpr int kIdcBookNtt = 123;      // carrier radios
inline constexpr int kIdcBookTele = 124;
inline constexpr int kIdcBookName = 126;             // edit: the name
inline constexpr int kIdcBookAdd = 127;              // "追加", the default button
inline constexpr int kIdcBookDelete = 128;           // "削除"
inline constexpr int kIdcBookStore = window::kIdOk;  // "戻る"
// NTT DoCoMo message group, shown while NTT DoCoMo is chosen.
inline constexpr int kIdcBookBusiness = 162;
inline constexpr int kIdcBookPersonal = 163;
inline constexpr int kIdcBookFace = 164;
inline constexpr int kIdcBookIllustration = 169;
inline constexpr int kIdcBookNoGroup = 170;
// Tele Message display mode, at the same place, shown while Tele Message is chosen.
inline constexpr int kIdcBookNormal = 165;
inline constexpr int kIdcBookExpanded = 166;

// The radio groups: the carrier by Carrier, the group and the mode with
// index + 1 as their NttPagerGroup or TeleDisplayMode. The group ids are
// not one range (the mode radios lie between them).
inline constexpr std::array<int, 2> kBookCarrierRadios = {kIdcBookNtt, kIdcBookTele};
inline constexpr std::array<int, 5> kBookGroupRadios = {
    kIdcBookBusiness, kIdcBookPersonal, kIdcBookFace, kIdcBookIllustration, kIdcBookNoGroup};
inline constexpr std::array<int, 2> kBookModeRadios = {kIdcBookNormal, kIdcBookExpanded};

extern const window::DialogTemplate kPhoneBookTemplate;

inline constexpr std::string_view kStrBookFull = "登録は５０人までです。";
inline constexpr std::string_view kStrBookNoName = "名前を入力して下さい。";
inline constexpr std::string_view kStrBookNoNumber = "ﾎﾟｹﾍﾞﾙ番号を入力して下さい。";
inline constexpr std::string_view kStrBookNameTooLong = "名前は半角２０文字以内です。";
inline constexpr std::string_view kStrBookNumberTooLong = "電話番号は20文字以内です。";
inline constexpr std::string_view kStrBookOutOfMemory = "メモリ不足で、追加できませんでした。";

// ---- the phone book picker "電話帳参照" ----
inline constexpr int kIddPhoneBookPicker = 111;
inline constexpr int kIdcPickerEntries = 129;     // sorted list of the entries
inline constexpr int kIdcPickerOpenBook = 148;    // the two animation pictures,
inline constexpr int kIdcPickerClosedBook = 149;  // at the same place

// The picker's animation: the open and the closed book in turn.
inline constexpr int kTimerPickerBook = 7;
inline constexpr int kPickerBookPeriodMs = 1000;

extern const window::DialogTemplate kPhoneBookPickerTemplate;

}  // namespace beepline::res
