// The message confirmation (template 120) and the saved message list (121):
// ids, templates and messages.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

// ---- the confirmation "メッセージ確認" ----
inline constexpr int kIddMessageConfirm = 120;
inline constexpr int kIdcConfirmBack = window::kIdOk;  // "戻る"
inline constexpr int kIdcConfirmRegister = 127;        // "登録"
inline constexpr int kIdcConfirmMessage = 150;         // the message text
inline constexpr int kIdcConfirmCode = 151;            // its code string

extern const window::DialogTemplate kMessageConfirmTemplate;

inline constexpr std::string_view kStrRegistered = "登録されました。";

// ---- the saved message list "メッセージ登録リスト" ----
inline constexpr int kIddSavedList = 121;
inline constexpr int kIdcSavedDelete = 151;    // "削除"
inline constexpr int kIdcSavedMessages = 152;  // sorted list of the saved messages

extern const window::DialogTemplate kSavedListTemplate;

// The delete button of this list and of the phone book editor.
inline constexpr std::string_view kStrSelectToDelete = "削除するリストを選択して下さい。";
inline constexpr std::string_view kStrConfirmDelete = "削除しますか？";

}  // namespace beepline::res
