// Resource ids: commands, templates and controls, with the program's own values.
#pragma once

namespace beepline::res {

// ---- commands ----
inline constexpr int kCmdPhoneBook = 32768;      // 電話帳の設定
// The command ids are not in menu order and leave out 32769 and 32774, so a command cannot be
// reached by counting from a neighbour.
inline constexpr int kCmdPagerSettings = 32770;  // ﾎﾟｹﾍﾞﾙの設定
inline constexpr int kCmdOpenLog = 32771;        // ﾛｸﾞをｵｰﾌﾟﾝ
inline constexpr int kCmdModemSettings = 32772;  // ﾓﾃﾞﾑ/送信の設定
inline constexpr int kCmdUserMessages = 32773;   // ﾕｰｻﾞｰ定義文の設定
inline constexpr int kCmdExit = 32775;           // 終了
inline constexpr int kCmdOptions = 32776;        // ｵﾌﾟｼｮﾝ
inline constexpr int kCmdEditCopy = 57634;
inline constexpr int kCmdEditCut = 57635;
inline constexpr int kCmdEditPaste = 57637;
inline constexpr int kCmdEditUndo = 57643;
inline constexpr int kCmdAppAbout = 57664;
// Separate from kCmdExit, which the file menu and the toolbar send; handling one id does not cover
// the other.
inline constexpr int kCmdAppExit = 57665;
inline constexpr int kCmdHelpIndex = 57666;
inline constexpr int kCmdHelpUsing = 57667;
inline constexpr int kCmdViewToolBar = 59392;
inline constexpr int kCmdViewStatusBar = 59393;

// ---- the main frame (menu, accelerators, icon, toolbar and title share id 2) ----
inline constexpr int kIdrMainFrame = 2;

// ---- about box ----
inline constexpr int kIddAbout = 100;
// The icon ids run in step with the pictures 901 to 904: frame 2 is control 131 + 2 = 133 and
// picture 901 + 2 = 903.
inline constexpr int kIdcAboutPager0 = 131;  // the four stacked animation icons
inline constexpr int kIdcAboutPager1 = 132;
inline constexpr int kIdcAboutPager2 = 133;
inline constexpr int kIdcAboutPager3 = 134;

// ---- the composer form ----
inline constexpr int kIddForm = 101;
inline constexpr int kIdcNttRadio = 102;
inline constexpr int kIdcTeleRadio = 103;
inline constexpr int kIdcSend = 104;
inline constexpr int kIdcClear = 106;
inline constexpr int kIdcRecipient = 107;
inline constexpr int kIdcNumber = 108;
inline constexpr int kIdcMessage = 109;
// Control ids need to be unique only within one template: the modem settings dialog uses 110 to
// 124 again, and there 110 is the outside-line prefix.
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
// The group radios jump from 147 to 168, so 145 + index fails from the fourth radio on; go through
// kNttGroupRadios.
inline constexpr int kIdcGroupIllustration = 168;
inline constexpr int kIdcGroupNone = 169;
inline constexpr int kIdcTeleNormal = 189;
inline constexpr int kIdcTeleExpanded = 190;

// ---- timers ----
inline constexpr int kTimerClock = 1;
// Differs from kTimerClock, so a handler that sees both can tell them apart by number.
inline constexpr int kTimerAbout = 2;

}  // namespace beepline::res
