// The user-defined message editor (template 126): ids, template, the row
// label width and the restart notice.
#pragma once

#include <array>
#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddUserMessages = 126;
inline constexpr int kIdcUserNttRadio = 172;
inline constexpr int kIdcUserTeleRadio = 173;
// The carrier radios by Carrier: which list shows.
inline constexpr std::array<int, 2> kUserCarrierRadios = {kIdcUserNttRadio, kIdcUserTeleRadio};
inline constexpr int kIdcUserNttList = 154;
inline constexpr int kIdcUserEdit = 155;  // the wording being edited
inline constexpr int kIdcUserTeleList = 156;
inline constexpr int kIdcUserApply = 157;  // "編集"
inline constexpr int kIdcUserLabel = 158;  // the label of the row being edited
inline constexpr int kIdcUserIcon = 160;

extern const window::DialogTemplate kUserMessagesTemplate;

// A row is its label padded with blanks to this many bytes, then the wording.
inline constexpr int kUserRowLabelBytes = 12;

// Shown after OK (UTF-8).
inline constexpr std::string_view kStrRestartNotice =
    "変更した設定は、Beeplineの\n再起動後に有効になります。";

}  // namespace beepline::res
