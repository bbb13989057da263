#include "resources/composer_resources.h"

#include "shared/sjis.h"

namespace beepline::res {
namespace {

using sjis::literals::operator""_hw;

// clang-format off

// Combo box 110 as the form is created.
constexpr std::string_view kNttFixedTemplate[] = {
    // 0-19: the common messages, the same in every group
    "TELｸﾀﾞｻｲ"_hw, "ｵｸﾚﾏｽ"_hw,  "ﾍﾝｺｳｼﾏｽ"_hw, "ﾁｭｳｼﾃﾞｽ"_hw,  "ｻｷﾆｶｴﾘﾏｽ"_hw,
    "ﾙｽﾃﾞﾝｱﾘ"_hw,  "ｼﾞｶﾝﾃﾞｽ"_hw, "ｼﾞﾀｸ"_hw,   "ｶｲｼｬ"_hw,     "ｶﾞｯｺｳ"_hw,
    "ｼｷｭｳ!"_hw,    "OKﾃﾞｽ"_hw,  "NGﾃﾞｽ"_hw,   "ｼｭｳｺﾞｳ!"_hw,  "ﾏｯﾃﾃ!"_hw,
    "ﾅﾆｼﾃﾙﾉ?"_hw,  "ﾄﾞｺﾆｲﾙﾉ?"_hw, "ｲﾏｲｿｶﾞｼｲ"_hw, "ｺﾞﾒﾝﾅｻｲ"_hw, "ｱﾘｶﾞﾄｳ"_hw,
    // 20-29: business list A ("ｶﾝﾘﾖｳ!!" before "ﾄｳﾁﾔｸ!!")
    "FAXｸﾀﾞｻｲ"_hw, "ｽｸﾞﾆｶｴﾚ"_hw, "ｽｸﾞﾆｲｹ"_hw,  "ｻｷﾆｲｸ"_hw,    "ｻｷﾆｲｹ"_hw,
    "ﾄﾗﾌﾞﾙ"_hw,    "ﾚﾝﾗｸｾﾖ"_hw,  "ﾚﾝﾗｸｽﾞﾐ"_hw, "ｶﾝﾘﾖｳ!!"_hw,  "ﾄｳﾁﾔｸ!!"_hw,
    // 30-59: the placeholders of the user-defined messages 40 to 69
    "ﾕｰｻﾞｰﾃｲｷﾞ40"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ41"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ42"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ43"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ44"_hw,
    "ﾕｰｻﾞｰﾃｲｷﾞ45"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ46"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ47"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ48"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ49"_hw,
    "ﾕｰｻﾞｰﾃｲｷﾞ50"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ51"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ52"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ53"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ54"_hw,
    "ﾕｰｻﾞｰﾃｲｷﾞ55"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ56"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ57"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ58"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ59"_hw,
    "ﾕｰｻﾞｰﾃｲｷﾞ60"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ61"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ62"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ63"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ64"_hw,
    "ﾕｰｻﾞｰﾃｲｷﾞ65"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ66"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ67"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ68"_hw, "ﾕｰｻﾞｰﾃｲｷﾞ69"_hw,
};

// Combo box 112 as the form is created.
constexpr std::string_view kTeleFixedTemplate[] = {
    // 0-19: the fixed messages of both display modes
    "ｷﾝｷｭｳ"_hw,  "TELｾﾖ"_hw,   "ｽｸﾞｶｴﾚ"_hw,  "ｼｭｳｺﾞｳ"_hw, "ｻｷﾆｲｹ"_hw,
    "ｽｸﾞﾆｲｹ"_hw, "ﾁｭｳｼｽﾙ"_hw,  "ﾍﾝｺｳｽﾙ"_hw,  "FAXｾﾖ"_hw,  "ｼｼﾞｦﾏﾃ"_hw,
    "ｻｷﾆｲｸ"_hw,  "ｻｷﾆｶｴﾙ"_hw,  "ｵｸﾚﾏｽ"_hw,   "ｷｬｸｱﾘ"_hw,  "ﾄﾗﾌﾞﾙ"_hw,
    "ﾖﾔｸOK"_hw,  "ｽｸﾞﾆｲｸ"_hw,  "OKﾃﾞｽ"_hw,   "NGﾃﾞｽ"_hw,  "ﾘｮｳｶｲ"_hw,
    // 20-29: the Tokyo phrases
    "ｶｲｼｬﾆTEL"_hw, "ﾙｽﾃﾞﾝﾜ"_hw, "ｼﾞﾀｸﾆTEL"_hw, "ｲﾂﾓﾄｵﾘ"_hw, "ｷﾃﾈ"_hw,
    "ｺﾞﾒﾝﾈ"_hw,    "ﾖﾃｲ"_hw,    "ｱﾘｶﾞﾄｳ"_hw,   "ｵﾂｶﾚｻﾏ"_hw, "?"_hw,
    // 30-49: the placeholders of the self-made messages 31 to 50
    "ｼﾞｻｸ31"_hw, "ｼﾞｻｸ32"_hw, "ｼﾞｻｸ33"_hw, "ｼﾞｻｸ34"_hw, "ｼﾞｻｸ35"_hw,
    "ｼﾞｻｸ36"_hw, "ｼﾞｻｸ37"_hw, "ｼﾞｻｸ38"_hw, "ｼﾞｻｸ39"_hw, "ｼﾞｻｸ40"_hw,
    "ｼﾞｻｸ41"_hw, "ｼﾞｻｸ42"_hw, "ｼﾞｻｸ43"_hw, "ｼﾞｻｸ44"_hw, "ｼﾞｻｸ45"_hw,
    "ｼﾞｻｸ46"_hw, "ｼﾞｻｸ47"_hw, "ｼﾞｻｸ48"_hw, "ｼﾞｻｸ49"_hw, "ｼﾞｻｸ50"_hw,
};

// clang-format on

}  // namespace

std::span<const std::string_view> NttFixedTemplateRows() { return kNttFixedTemplate; }
std::span<const std::string_view> TeleFixedTemplateRows() { return kTeleFixedTemplate; }

}  // namespace beepline::res
