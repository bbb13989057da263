// The carriers' message catalogue: fixed messages, free-word grids, numeric
// maps and command strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "session/app_settings.h"
#include "shared/sjis.h"
#include "shared/types.h"

namespace beepline {

// The constant data from which the encoder turns message text into the digit
// strings that the paging centres accept. Everything here is the carriers'
// protocol: rows, codes and order are binding, and the order of each table is
// its search order (the first row whose text begins the remaining message
// wins, which is why "(^_^)v" stands before "(^_^)").
//
// The catalogue is read-only and holds no settings. The user's wordings of
// the user-defined messages, the custom phrases and the Tele Message command
// strings live in AppSettings; the encoder combines the two.

// One fixed message: the text as the user writes it (CP932 bytes), its byte
// length and the two-digit code sent for it.
struct FixedMessageRow {
  std::string_view text;
  std::int16_t length;
  std::string_view code;
};

// One character with its numeric-mode string or its free-word code.
struct CharacterCode {
  char character;
  std::string_view code;
};

using sjis::literals::operator""_hw;

// clang-format off

// NTT DoCoMo fixed messages, rows 0 to 119. Which rows a pager accepts
// depends on its message group (NttGroupAccepts): one code stands for a
// different text in each section.
inline constexpr std::array<FixedMessageRow, 120> NttFixedTable = {{
    // 0-9: common to every group
    {"TELｸﾀﾞｻｲ"_hw,     8, "10"},
    {"ｵｸﾚﾏｽ"_hw,        5, "11"},
    {"ﾍﾝｺｳｼﾏｽ"_hw,      7, "12"},
    {"ﾁｭｳｼﾃﾞｽ"_hw,      7, "13"},
    {"ｻｷﾆｶｴﾘﾏｽ"_hw,     8, "14"},
    {"ﾙｽﾃﾞﾝｱﾘ"_hw,      7, "15"},
    {"ｼﾞｶﾝﾃﾞｽ"_hw,      7, "16"},
    {"ｼﾞﾀｸ"_hw,         4, "17"},
    {"ｶｲｼｬ"_hw,         4, "18"},
    {"ｶﾞｯｺｳ"_hw,        5, "19"},
    // 10-19: common to every group
    {"ｼｷｭｳ!"_hw,        5, "20"},
    {"OKﾃﾞｽ"_hw,        5, "21"},
    {"NGﾃﾞｽ"_hw,        5, "22"},
    {"ｼｭｳｺﾞｳ!"_hw,      7, "23"},
    {"ﾏｯﾃﾃ!"_hw,        5, "24"},
    {"ﾅﾆｼﾃﾙﾉ?"_hw,      7, "25"},
    {"ﾄﾞｺﾆｲﾙﾉ?"_hw,     8, "26"},
    {"ｲﾏｲｿｶﾞｼｲ"_hw,     8, "27"},
    {"ｺﾞﾒﾝﾅｻｲ"_hw,      7, "28"},
    {"ｱﾘｶﾞﾄｳ"_hw,       6, "29"},
    // 20-29: business
    {"FAXｸﾀﾞｻｲ"_hw,     8, "30"},
    {"ｽｸﾞﾆｶｴﾚ"_hw,      7, "31"},
    {"ｽｸﾞﾆｲｹ"_hw,       6, "32"},
    {"ｻｷﾆｲｸ"_hw,        5, "33"},  // also row 90, reached through the illustration group
    {"ｻｷﾆｲｹ"_hw,        5, "34"},
    {"ﾄﾗﾌﾞﾙ"_hw,        5, "35"},
    {"ﾚﾝﾗｸｾﾖ"_hw,       6, "36"},
    {"ﾚﾝﾗｸｽﾞﾐ"_hw,      7, "37"},
    {"ｶﾝﾘﾖｳ!!"_hw,      7, "38"},
    {"ﾄｳﾁﾔｸ!!"_hw,      7, "39"},
    // 30-39: personal
    {"ｷﾖｳ"_hw,          3, "30"},
    {"ｱｼﾀ"_hw,          3, "31"},
    {"ｱｲｼﾃﾙ"_hw,        5, "32"},
    {"ｵﾂｶﾚｻﾏ"_hw,       6, "33"},  // also row 91, reached through the illustration group
    {"ｳﾚｼｲ"_hw,         4, "34"},
    {"ｵﾊﾖｳ"_hw,         4, "35"},
    {"ｺﾝﾊﾞﾝﾊ"_hw,       6, "36"},
    {"ｵﾔｽﾐﾅｻｲ"_hw,      7, "37"},
    {"ﾌｱｲﾄ!!"_hw,       6, "38"},
    {"ｷﾖﾂｹﾃ"_hw,        5, "39"},
    // 40-49: face marks; the longer "(^_^)v" and "(^_^)/~" before "(^_^)"
    {"(^_^)v"_hw,       6, "35"},
    {"(^_^)/~"_hw,      7, "39"},
    {"(^_^)"_hw,        5, "30"},
    {"(^_^;"_hw,        5, "31"},
    {"(;_;)"_hw,        5, "32"},
    {"(*_*)"_hw,        5, "33"},
    {"(~_~)"_hw,        5, "34"},
    {"(^o^)"_hw,        5, "36"},
    {"m(__)m"_hw,       6, "37"},
    {"(?_?)"_hw,        5, "38"},
    // 50-79: placeholders of the user-defined messages 40 to 69
    {"ﾕｰｻﾞｰﾃｲｷﾞ40"_hw, 11, "40"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ41"_hw, 11, "41"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ42"_hw, 11, "42"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ43"_hw, 11, "43"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ44"_hw, 11, "44"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ45"_hw, 11, "45"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ46"_hw, 11, "46"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ47"_hw, 11, "47"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ48"_hw, 11, "48"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ49"_hw, 11, "49"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ50"_hw, 11, "50"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ51"_hw, 11, "51"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ52"_hw, 11, "52"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ53"_hw, 11, "53"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ54"_hw, 11, "54"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ55"_hw, 11, "55"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ56"_hw, 11, "56"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ57"_hw, 11, "57"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ58"_hw, 11, "58"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ59"_hw, 11, "59"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ60"_hw, 11, "60"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ61"_hw, 11, "61"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ62"_hw, 11, "62"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ63"_hw, 11, "63"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ64"_hw, 11, "64"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ65"_hw, 11, "65"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ66"_hw, 11, "66"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ67"_hw, 11, "67"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ68"_hw, 11, "68"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ69"_hw, 11, "69"},
    // 80-89: placeholders of the user-defined messages 30 to 39
    {"ﾕｰｻﾞｰﾃｲｷﾞ30"_hw, 11, "30"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ31"_hw, 11, "31"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ32"_hw, 11, "32"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ33"_hw, 11, "33"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ34"_hw, 11, "34"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ35"_hw, 11, "35"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ36"_hw, 11, "36"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ37"_hw, 11, "37"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ38"_hw, 11, "38"},
    {"ﾕｰｻﾞｰﾃｲｷﾞ39"_hw, 11, "39"},
    // 90-99: illustration; 90 and 91 repeat rows 23 and 33, so a search
    // never finds them, only the group substitution does
    {"ｻｷﾆｲｸ"_hw,        5, "30"},
    {"ｵﾂｶﾚｻﾏ"_hw,       6, "31"},
    {"ｱｲﾀｲ"_hw,         4, "32"},
    {"ｵﾈｶﾞｲ!"_hw,       6, "33"},
    {"ﾑｶｴﾆｷﾃ"_hw,       6, "34"},
    {"ﾊﾞｲﾊﾞｲ"_hw,       6, "35"},
    {"ﾌｧｲﾄ!"_hw,        5, "36"},
    {"ﾅﾆ?"_hw,          3, "37"},
    {"ｲﾂﾓﾉﾄｺ"_hw,       6, "38"},
    {"ﾊﾞｲﾄ"_hw,         4, "39"},
    // 100-109: illustration, "p" series
    {"pｳﾚｼｲ"_hw,        5, "40"},
    {"pﾕﾙｻﾅｲ"_hw,       6, "41"},
    {"pｻﾐｼｲ"_hw,        5, "42"},
    {"pｹﾞﾝｷ?"_hw,       6, "43"},
    {"pﾀﾞｲｽｷ"_hw,       6, "44"},
    {"pｺﾞﾒﾝﾈ"_hw,       6, "45"},
    {"pﾍﾞｰ"_hw,         4, "46"},
    {"pｱﾔｼｲ"_hw,        5, "47"},
    {"pｵﾊﾖｳ"_hw,        5, "48"},
    {"pｵﾔｽﾐ"_hw,        5, "49"},
    // 110-119: illustration, "b" series
    {"bｳﾚｼｲ"_hw,        5, "50"},
    {"bﾕﾙｻﾅｲ"_hw,       6, "51"},
    {"bｻﾐｼｲ"_hw,        5, "52"},
    {"bｹﾞﾝｷ?"_hw,       6, "53"},
    {"bﾀﾞｲｽｷ"_hw,       6, "54"},
    {"bｺﾞﾒﾝﾈ"_hw,       6, "55"},
    {"bﾍﾞｰ"_hw,         4, "56"},
    {"bｱﾔｼｲ"_hw,        5, "57"},
    {"bｵﾊﾖｳ"_hw,        5, "58"},
    {"bｵﾔｽﾐ"_hw,        5, "59"},
}};

// The rows of NttFixedTable that each group accepts, as ranges of row indices.
struct NttGroupRange {
  NttPagerGroup group;
  std::int16_t first;
  std::int16_t last;  // inclusive
};

inline constexpr std::array<NttGroupRange, 11> NttGroupMembership = {{
    {NttPagerGroup::kBusiness,      0,  29},
    {NttPagerGroup::kBusiness,     50,  79},
    {NttPagerGroup::kPersonal,      0,  19},
    {NttPagerGroup::kPersonal,     30,  39},
    {NttPagerGroup::kPersonal,     50,  79},
    {NttPagerGroup::kFace,          0,  19},
    {NttPagerGroup::kFace,         40,  79},
    {NttPagerGroup::kIllustration,  0,  19},
    {NttPagerGroup::kIllustration, 90, 119},
    {NttPagerGroup::kNoGroup,       0,  19},
    {NttPagerGroup::kNoGroup,      40,  89},
}};

// A row that a group takes as another row with the same text.
struct NttGroupSubstitution {
  NttPagerGroup group;
  std::int16_t row;
  std::int16_t replacement;
};

inline constexpr std::array<NttGroupSubstitution, 2> NttGroupSubstitutions = {{
    {NttPagerGroup::kIllustration, 23, 90},  // "ｻｷﾆｲｸ" is sent as code 30
    {NttPagerGroup::kIllustration, 33, 91},  // "ｵﾂｶﾚｻﾏ" is sent as code 31
}};

// Tele Message fixed messages. Rows 0-19 serve both display modes, rows
// 20-39 only the expanded mode.
inline constexpr std::array<FixedMessageRow, 40> TeleFixedTable = {{
    // 0-19: both display modes
    {"ｷﾝｷｭｳ"_hw,        5, "01"},
    {"TELｾﾖ"_hw,        5, "02"},
    {"ｽｸﾞｶｴﾚ"_hw,       6, "03"},
    {"ｼｭｳｺﾞｳ"_hw,       6, "04"},
    {"ｻｷﾆｲｹ"_hw,        5, "05"},
    {"ｽｸﾞﾆｲｹ"_hw,       6, "06"},
    {"ﾁｭｳｼｽﾙ"_hw,       6, "07"},
    {"ﾍﾝｺｳｽﾙ"_hw,       6, "08"},
    {"FAXｾﾖ"_hw,        5, "09"},
    {"ｼｼﾞｦﾏﾃ"_hw,       6, "10"},
    {"ｻｷﾆｲｸ"_hw,        5, "11"},
    {"ｻｷﾆｶｴﾙ"_hw,       6, "12"},
    {"ｵｸﾚﾏｽ"_hw,        5, "13"},
    {"ｷｬｸｱﾘ"_hw,        5, "14"},
    {"ﾄﾗﾌﾞﾙ"_hw,        5, "15"},
    {"ﾖﾔｸOK"_hw,        5, "16"},
    {"ｽｸﾞﾆｲｸ"_hw,       6, "17"},
    {"OKﾃﾞｽ"_hw,        5, "18"},
    {"NGﾃﾞｽ"_hw,        5, "19"},
    {"ﾘｮｳｶｲ"_hw,        5, "20"},
    // 20-39: expanded display mode only
    {"ﾏｯﾃｲﾏｽ"_hw,       6, "31"},
    {"ﾏｯﾃｲﾃｸﾀﾞｻｲ"_hw,  10, "32"},
    {"--:--ﾆ"_hw,       6, "33"},
    {"ﾂｺﾞｳﾉﾖｲﾄｷﾆ"_hw,  10, "34"},
    {"ｲﾂﾓﾉﾊﾞｼｮﾆ"_hw,    9, "35"},
    {"ﾖﾔｸ"_hw,          3, "36"},
    {"ｼﾞｯｺｳ"_hw,        5, "37"},
    {"ｼｭｳﾘｮｳ"_hw,       6, "38"},
    {"ｼﾃｸﾀﾞｻｲ"_hw,      7, "39"},
    {"ｼﾏｽ"_hw,          3, "40"},
    {"ｵﾔｽﾐ"_hw,         4, "41"},
    {"ｵﾊﾖｳ"_hw,         4, "42"},
    {"ｴｷ"_hw,           2, "43"},
    {"ｹﾞﾝｷ?"_hw,        5, "44"},
    {"ｷｮｳ"_hw,          3, "45"},
    {"ｱｼﾀ"_hw,          3, "46"},
    {"ﾄﾞｺﾆｲﾏｽｶ"_hw,     8, "47"},
    {"ﾑｶｴﾆｷﾃ"_hw,       6, "48"},
    {"ｱｲﾀｲ"_hw,         4, "49"},
    {"TELｼﾏｽ"_hw,       6, "50"},
}};

// Placeholders of the Tele Message self-made messages 31 to 100; a message's
// code is the last two digits of its number. The normal display mode uses
// rows 0-49 (31 to 80), the expanded mode rows 20-69 (51 to 100).
inline constexpr std::array<FixedMessageRow, 70> TeleUserTable = {{
    {"ｼﾞｻｸ31"_hw, 6, "31"}, {"ｼﾞｻｸ32"_hw, 6, "32"}, {"ｼﾞｻｸ33"_hw, 6, "33"}, {"ｼﾞｻｸ34"_hw, 6, "34"}, {"ｼﾞｻｸ35"_hw, 6, "35"},
    {"ｼﾞｻｸ36"_hw, 6, "36"}, {"ｼﾞｻｸ37"_hw, 6, "37"}, {"ｼﾞｻｸ38"_hw, 6, "38"}, {"ｼﾞｻｸ39"_hw, 6, "39"}, {"ｼﾞｻｸ40"_hw, 6, "40"},
    {"ｼﾞｻｸ41"_hw, 6, "41"}, {"ｼﾞｻｸ42"_hw, 6, "42"}, {"ｼﾞｻｸ43"_hw, 6, "43"}, {"ｼﾞｻｸ44"_hw, 6, "44"}, {"ｼﾞｻｸ45"_hw, 6, "45"},
    {"ｼﾞｻｸ46"_hw, 6, "46"}, {"ｼﾞｻｸ47"_hw, 6, "47"}, {"ｼﾞｻｸ48"_hw, 6, "48"}, {"ｼﾞｻｸ49"_hw, 6, "49"}, {"ｼﾞｻｸ50"_hw, 6, "50"},
    {"ｼﾞｻｸ51"_hw, 6, "51"}, {"ｼﾞｻｸ52"_hw, 6, "52"}, {"ｼﾞｻｸ53"_hw, 6, "53"}, {"ｼﾞｻｸ54"_hw, 6, "54"}, {"ｼﾞｻｸ55"_hw, 6, "55"},
    {"ｼﾞｻｸ56"_hw, 6, "56"}, {"ｼﾞｻｸ57"_hw, 6, "57"}, {"ｼﾞｻｸ58"_hw, 6, "58"}, {"ｼﾞｻｸ59"_hw, 6, "59"}, {"ｼﾞｻｸ60"_hw, 6, "60"},
    {"ｼﾞｻｸ61"_hw, 6, "61"}, {"ｼﾞｻｸ62"_hw, 6, "62"}, {"ｼﾞｻｸ63"_hw, 6, "63"}, {"ｼﾞｻｸ64"_hw, 6, "64"}, {"ｼﾞｻｸ65"_hw, 6, "65"},
    {"ｼﾞｻｸ66"_hw, 6, "66"}, {"ｼﾞｻｸ67"_hw, 6, "67"}, {"ｼﾞｻｸ68"_hw, 6, "68"}, {"ｼﾞｻｸ69"_hw, 6, "69"}, {"ｼﾞｻｸ70"_hw, 6, "70"},
    {"ｼﾞｻｸ71"_hw, 6, "71"}, {"ｼﾞｻｸ72"_hw, 6, "72"}, {"ｼﾞｻｸ73"_hw, 6, "73"}, {"ｼﾞｻｸ74"_hw, 6, "74"}, {"ｼﾞｻｸ75"_hw, 6, "75"},
    {"ｼﾞｻｸ76"_hw, 6, "76"}, {"ｼﾞｻｸ77"_hw, 6, "77"}, {"ｼﾞｻｸ78"_hw, 6, "78"}, {"ｼﾞｻｸ79"_hw, 6, "79"}, {"ｼﾞｻｸ80"_hw, 6, "80"},
    {"ｼﾞｻｸ81"_hw, 6, "81"}, {"ｼﾞｻｸ82"_hw, 6, "82"}, {"ｼﾞｻｸ83"_hw, 6, "83"}, {"ｼﾞｻｸ84"_hw, 6, "84"}, {"ｼﾞｻｸ85"_hw, 6, "85"},
    {"ｼﾞｻｸ86"_hw, 6, "86"}, {"ｼﾞｻｸ87"_hw, 6, "87"}, {"ｼﾞｻｸ88"_hw, 6, "88"}, {"ｼﾞｻｸ89"_hw, 6, "89"}, {"ｼﾞｻｸ90"_hw, 6, "90"},
    {"ｼﾞｻｸ91"_hw, 6, "91"}, {"ｼﾞｻｸ92"_hw, 6, "92"}, {"ｼﾞｻｸ93"_hw, 6, "93"}, {"ｼﾞｻｸ94"_hw, 6, "94"}, {"ｼﾞｻｸ95"_hw, 6, "95"},
    {"ｼﾞｻｸ96"_hw, 6, "96"}, {"ｼﾞｻｸ97"_hw, 6, "97"}, {"ｼﾞｻｸ98"_hw, 6, "98"}, {"ｼﾞｻｸ99"_hw, 6, "99"}, {"ｼﾞｻｸ00"_hw, 6, "00"},
}};

// The codes of entries 0 to 9 of every regional list, and of the custom phrases.
inline constexpr std::array<std::string_view, 10> TeleRegionCodes = {
    "21", "22", "23", "24", "25", "26", "27", "28", "29", "30",
};

// clang-format on

// The Tokyo phrases are the built-in custom phrases too, which the settings
// store (below this floor) gives an empty Sentence key; their texts are kept
// there, once, and their rows are made from them with the codes above.
inline constexpr std::array<FixedMessageRow, 10> kTokyoPhraseRows = [] {
  std::array<FixedMessageRow, 10> rows{};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    rows[k] = {kBuiltInPhrases[k], static_cast<std::int16_t>(kBuiltInPhrases[k].size()),
               TeleRegionCodes[k]};
  }
  return rows;
}();

// clang-format off

// The Tele Message regional phrases of Tokyo, Chubu and Kansai (indexed by
// TeleRegion 0 to 2). Entry k has code k of TeleRegionCodes. Tokyo's "?" is
// left out when "?" is preferred as a free word, as Kansai's.
inline constexpr std::array<std::array<FixedMessageRow, 10>, 3> TeleRegionPhrases = {{
    kTokyoPhraseRows,
    {{  // Chubu
        {"ｶｲｼｬﾆ"_hw,            5, "21"},
        {"ﾙｽﾃﾞﾝ"_hw,            5, "22"},
        {"ｼﾞﾀｸﾆ"_hw,            5, "23"},
        {"ﾏｯﾃｲﾏｽ"_hw,           6, "24"},
        {"ﾑｶｴﾆｷﾃ"_hw,           6, "25"},
        {"ｺﾞﾒﾝﾈ"_hw,            5, "26"},
        {"ﾍﾝｼﾞﾏﾂ"_hw,           6, "27"},
        {"ｱﾘｶﾞﾄｳ"_hw,           6, "28"},
        {"ｵﾂｶﾚｻﾏ"_hw,           6, "29"},
        {"ﾄﾞｺﾆｲﾙ"_hw,           6, "30"},
    }},
    {{  // Kansai
        {"ｶｲｼｬﾆTELｼﾃｸﾀﾞｻｲ"_hw, 15, "21"},
        {"ﾙｽﾊﾞﾝﾃﾞﾝﾜ"_hw,        9, "22"},
        {"ｱｲﾀｲ!"_hw,            5, "23"},
        {"ｲﾂﾓﾉﾄｵﾘ"_hw,          7, "24"},
        {"ｷﾃｸﾀﾞｻｲ"_hw,          7, "25"},
        {"ｺﾞﾒﾝﾅｻｲ"_hw,          7, "26"},
        {"ﾌｧｲﾄ"_hw,             4, "27"},  // no "!": "ﾌｧｲﾄ!" leaves "!" as a free word
        {"ｱﾘｶﾞﾄｳ"_hw,           6, "28"},
        {"ｽｷﾔﾈﾝ"_hw,            5, "29"},
        {"?"_hw,                1, "30"},  // left out when "?" is preferred as a free word
    }},
}};

// Free-word grids. Each string is one grid row, rows 1 to 9 and then 0; its
// bytes are the cells of columns 1 to 9 and then 0. A character's code is its
// row digit followed by its column digit, so "ｱ" is "11" and "0" is "00".
inline constexpr std::array<std::string_view, 10> NttFreeWordGrid = {
    "ｱｲｳｴｵABCD1"_hw,   // 11-10
    "ｶｷｸｹｺEFGH2"_hw,   // 21-20
    "ｻｼｽｾｿIJKL3"_hw,   // 31-30
    "ﾀﾁﾂﾃﾄMNOP4"_hw,   // 41-40
    "ﾅﾆﾇﾈﾉQRST5"_hw,   // 51-50
    "ﾊﾋﾌﾍﾎUVWX6"_hw,   // 61-60
    "ﾏﾐﾑﾒﾓYZ?!7"_hw,   // 71-70
    "ﾔ(ﾕ)ﾖ#*$\\8"_hw,  // 81-80; "\\" is byte 0x5C
    "ﾗﾘﾙﾚﾛ[]{}9"_hw,   // 91-90
    "ﾜｦﾝﾞﾟ/-& 0"_hw,   // 01-00; "09" is the space
};

inline constexpr std::array<std::string_view, 10> TeleFreeWordGrid = {
    "ｱｲｳｴｵABCDE"_hw,   // 11-10
    "ｶｷｸｹｺFGHIJ"_hw,   // 21-20
    "ｻｼｽｾｿKLMNO"_hw,   // 31-30
    "ﾀﾁﾂﾃﾄPQRST"_hw,   // 41-40
    "ﾅﾆﾇﾈﾉUVWXY"_hw,   // 51-50
    "ﾊﾋﾌﾍﾎZ?!-/"_hw,   // 61-60
    "ﾏﾐﾑﾒﾓ\\&{}%"_hw,  // 71-70; "\\" is byte 0x5C
    "ﾔ(ﾕ)ﾖ*# "_hw,     // 81-88, "88" is the space; "89" and "80" hold nothing
    "ﾗﾘﾙﾚﾛ12345"_hw,   // 91-90
    "ﾜｦﾝﾞﾟ67890"_hw,   // 01-00
};

// Small kana and the long-vowel mark, looked up after the grid. The small
// kana share the codes of their full-size kana; "ｰ" has the code of "-" in
// its carrier's grid, so the lists differ only in their last row.
inline constexpr std::array<CharacterCode, 10> NttSmallKana = {{
    {"ｧ"_hw[0], "11"}, {"ｨ"_hw[0], "12"}, {"ｩ"_hw[0], "13"}, {"ｪ"_hw[0], "14"}, {"ｫ"_hw[0], "15"},
    {"ｬ"_hw[0], "81"}, {"ｭ"_hw[0], "83"}, {"ｮ"_hw[0], "85"}, {"ｯ"_hw[0], "43"},
    {"ｰ"_hw[0], "07"},
}};
inline constexpr std::array<CharacterCode, 10> TeleSmallKana = {{
    {"ｧ"_hw[0], "11"}, {"ｨ"_hw[0], "12"}, {"ｩ"_hw[0], "13"}, {"ｪ"_hw[0], "14"}, {"ｫ"_hw[0], "15"},
    {"ｬ"_hw[0], "81"}, {"ｭ"_hw[0], "83"}, {"ｮ"_hw[0], "85"}, {"ｯ"_hw[0], "43"},
    {"ｰ"_hw[0], "69"},
}};

// Numeric mode: a character is sent as its string here instead of a
// two-digit code. Every character missing from a map has no numeric code.
inline constexpr std::array<CharacterCode, 14> NttNumericMap = {{
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"},
    {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'-', "*2"}, {' ', "*8"}, {'[', "*4"}, {']', "*6"},
}};
// Tele Message in Tokyo, Chubu and other regions.
inline constexpr std::array<CharacterCode, 15> TeleNumericMap = {{
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"},
    {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'-', "*2"}, {' ', "*8"}, {'[', "*4"}, {']', "*6"}, {'U', "*5"},
}};
// Tele Message in Kansai.
inline constexpr std::array<CharacterCode, 12> KansaiNumericMap = {{
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"},
    {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'-', "*"}, {' ', "**"},
}};

// clang-format on

// NTT DoCoMo command strings. The Tele Message ones are the settings
// TeleMsgFreeWord, TeleMsgTeikei, TeleMsgMsgEnd and TeleMsgFreeEnd.
inline constexpr std::string_view kNttStart = "*";          // unless NttFirstSet is 1
inline constexpr std::string_view kNttFixedPrefix = "*05";  // before every fixed-message code
inline constexpr std::string_view kNttEnd = "##";
// The Tele Message command strings are settings; their defaults ("*2*2",
// "*4*4", "#", "*8") come from the settings store.

// The Tele Message fixed messages in search order: rows 0-19 in the normal display mode, rows 0-39
// in any other.
std::span<const FixedMessageRow> TeleFixedRows(TeleDisplayMode mode);
// Rows 0-49 (ｼﾞｻｸ31 to ｼﾞｻｸ80) in the normal display mode, rows 20-69
// (ｼﾞｻｸ51 to ｼﾞｻｸ00) in any other.
std::span<const FixedMessageRow> TeleUserRows(TeleDisplayMode mode);
// The built-in list of a region: Tokyo, Chubu, Kansai, and the Tokyo list for
// every other value (region other without custom phrases).
std::span<const FixedMessageRow, 10> TeleRegionRows(std::int16_t teleMsgNo);

// The row of NttFixedTable that group takes for row (row itself or its
// substitute), or nothing when the group does not accept row. A group value
// outside 1 to 5 accepts every row as it is.
constexpr std::optional<std::int16_t> NttGroupAccepts(NttPagerGroup group, std::int16_t row) {
  const auto value = static_cast<std::int16_t>(group);
  if (value < 1 || value > 5) return row;
  for (const NttGroupSubstitution& s : NttGroupSubstitutions) {
    if (s.group == group && s.row == row) return s.replacement;
  }
  for (const NttGroupRange& range : NttGroupMembership) {
    if (range.group == group && row >= range.first && row <= range.last) return row;
  }
  return std::nullopt;
}

namespace detail {

// The digit of grid row or column i (0-based): 1 to 9, then 0.
inline constexpr char GridDigit(std::size_t i) { return static_cast<char>('0' + (i + 1) % 10); }

// A byte-indexed copy of a grid and its small kana, made at compile time so
// that a lookup is one array access. The first match in lookup order wins,
// as a search through the grid would.
struct FreeWordLookup {
  std::array<std::array<char, 2>, 256> code{};
  std::array<bool, 256> present{};
  int duplicates = 0;  // characters that a grid holds more than once
};

inline constexpr FreeWordLookup MakeFreeWordLookup(const std::array<std::string_view, 10>& grid,
                                                   const std::array<CharacterCode, 10>& smallKana) {
  FreeWordLookup lookup;
  auto add = [&lookup](char c, std::array<char, 2> code) {
    const auto b = static_cast<unsigned char>(c);
    if (lookup.present[b]) {
      ++lookup.duplicates;
      return;
    }
    lookup.present[b] = true;
    lookup.code[b] = code;
  };
  for (std::size_t row = 0; row < grid.size(); ++row) {
    for (std::size_t column = 0; column < grid[row].size(); ++column) {
      add(grid[row][column], {GridDigit(row), GridDigit(column)});
    }
  }
  for (const CharacterCode& kana : smallKana) add(kana.character, {kana.code[0], kana.code[1]});
  return lookup;
}

inline constexpr FreeWordLookup kNttFreeWord = MakeFreeWordLookup(NttFreeWordGrid, NttSmallKana);
inline constexpr FreeWordLookup kTeleFreeWord = MakeFreeWordLookup(TeleFreeWordGrid, TeleSmallKana);

}  // namespace detail

// The two-digit free-word code of a character: the carrier's grid row by
// row, then the small kana. Nothing for every other byte (lower-case
// letters, "~", ":", ",", ";", control bytes, lead bytes of full-width
// characters). Inline: the encoder looks up nearly every byte of a message.
inline std::optional<std::string_view> FreeWordCode(Carrier carrier, char c) {
  const detail::FreeWordLookup& lookup =
      carrier == Carrier::kNttDocomo ? detail::kNttFreeWord : detail::kTeleFreeWord;
  const auto b = static_cast<unsigned char>(c);
  if (!lookup.present[b]) return std::nullopt;
  return std::string_view(lookup.code[b].data(), 2);
}

enum class NumericMap { kNtt, kTele, kKansai };
// The numeric-mode string of a character, or nothing.
std::optional<std::string_view> NumericCode(NumericMap map, char c);

// The placeholder text of a user-defined message by its slot number: NTT
// DoCoMo 30 to 69 ("ﾕｰｻﾞｰﾃｲｷﾞ30"), Tele Message 31 to 100 ("ｼﾞｻｸ31", and
// "ｼﾞｻｸ00" for 100). Empty for any other number.
std::string_view UserSlotPlaceholder(Carrier carrier, int slot);

}  // namespace beepline
