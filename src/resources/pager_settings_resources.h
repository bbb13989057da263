// The pager service settings dialog (template 118): ids, template, region
// presets and the messages of its confirmation.
#pragma once

#include <array>
#include <string_view>

#include "platform/window/dialog_template.h"

namespace beepline::res {

inline constexpr int kIddPagerSettings = 118;
inline constexpr int kIdcPagerTokyo = 139;  // the region radios: 139, 141, 142, 143
inline constexpr int kIdcPagerChubu = 141;
inline constexpr int kIdcPagerKansai = 142;
inline constexpr int kIdcPagerOther = 143;
// The region radios by TeleMsgNo.
inline constexpr std::array<int, 4> kPagerRegionRadios = {kIdcPagerTokyo, kIdcPagerChubu,
                                                          kIdcPagerKansai, kIdcPagerOther};
inline constexpr int kIdcPagerFreeWord = 144;  // free-word command
inline constexpr int kIdcPagerTeikei = 145;    // fixed-message command
inline constexpr int kIdcPagerMsgEnd = 146;    // end command
inline constexpr int kIdcPagerQuestion = 153;  // "「?」をフリーワード優先"
inline constexpr int kIdcPagerFreeEnd = 159;   // free-word end string
inline constexpr int kIdcPagerCustom = 174;    // "ｶｽﾀﾑ": the phrase dialog
inline constexpr int kIdcPagerNttFirst = 188;  // "最初の「*」を付加しない"

extern const window::DialogTemplate kPagerSettingsTemplate;

// The byte limits of the command edits and of the free-word end string.
inline constexpr int kPagerCommandMaxBytes = 4;
inline constexpr int kPagerFreeEndMaxBytes = 5;

// The three commands that a preset region writes into edits 144 to 146.
struct RegionCommands {
  std::string_view freeWord;
  std::string_view teikei;
  std::string_view msgEnd;
};
// For TeleMsgNo 0 (Tokyo), 1 (Chubu) and 2 (Kansai); ASCII.
inline constexpr std::array<RegionCommands, 3> kRegionPresets = {{
    {"*2*2", "*4*4", "#"},   // 東京
    {"*6*6", "*4*4", "##"},  // 中部
    {"**9", "**1", "#"},     // 関西
}};

// An empty command edit stops the confirmation (UTF-8).
inline constexpr std::string_view kStrNoFreeWordCommand = "フリーワード前値コマンドが未入力です。";
inline constexpr std::string_view kStrNoTeikeiCommand = "定型伝言文前値コマンドが未入力です。";
inline constexpr std::string_view kStrNoMsgEndCommand = "メッセージ終了コマンドが未入力です。";
// A region from the file that no radio stands for is refused on OK.
inline constexpr std::string_view kStrChooseRegion = "地域を選択してください。";

}  // namespace beepline::res
