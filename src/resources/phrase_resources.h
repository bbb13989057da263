// The fixed phrase customisation dialog (template 135): ids, template and
// its message.
#pragma once

#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddPhrases = 135;
inline constexpr int kIdcPhraseFirst = 175;  // phrase k is edit 175 + k, k = 0..9
inline constexpr int kIdcPhraseLast = 184;
inline constexpr int kIdcPhraseReset = 185;  // "初期値"

extern const window::DialogTemplate kPhrasesTemplate;

// An empty phrase is refused (no icon, UTF-8).
inline constexpr std::string_view kStrEmptyPhrase = "メッセージをセットして下さい";

}  // namespace beepline::res
