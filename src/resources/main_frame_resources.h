// The main frame (resource id 2): the command ids of its menu, accelerators
// and toolbar, and its template with the prompts.
#pragma once

#include "platform/window/edit_commands.h"
#include "platform/window/frame_window.h"

namespace beepline::res {

// ---- commands ----
inline constexpr int kCmdPhoneBook = 32768;      // 電話帳の設定
inline constexpr int kCmdPagerSettings = 32770;  // ﾎﾟｹﾍﾞﾙの設定
inline constexpr int kCmdOpenLog = 32771;        // ﾛｸﾞをｵｰﾌﾟﾝ
inline constexpr int kCmdModemSettings = 32772;  // ﾓﾃﾞﾑ/送信の設定
inline constexpr int kCmdUserMessages = 32773;   // ﾕｰｻﾞｰ定義文の設定
inline constexpr int kCmdExit = 32775;           // 終了
inline constexpr int kCmdOptions = 32776;        // ｵﾌﾟｼｮﾝ
inline constexpr int kCmdQueueList = 32777;      // 送信待ちの一覧
// The edit menu: the frame carries these out on the form's focused edit.
inline constexpr int kCmdEditCopy = window::kIdEditCopy;
inline constexpr int kCmdEditCut = window::kIdEditCut;
inline constexpr int kCmdEditPaste = window::kIdEditPaste;
inline constexpr int kCmdEditUndo = window::kIdEditUndo;
inline constexpr int kCmdAppAbout = 57664;
inline constexpr int kCmdAppExit = window::kIdAppExit;  // the frame carries it out
inline constexpr int kCmdHelpIndex = 57666;
inline constexpr int kCmdHelpUsing = 57667;
inline constexpr int kCmdViewToolBar = window::kIdViewToolBar;
inline constexpr int kCmdViewStatusBar = window::kIdViewStatusBar;

// ---- the main frame (menu, accelerators, icon, toolbar and title share id 2) ----
inline constexpr int kIdrMainFrame = 2;

extern const window::FrameTemplate kMainFrameTemplate;

// The status bar's pane of the page queue (pane 3), and its width in pixels.
inline constexpr int kQueuePane = 3;
inline constexpr int kQueuePaneWidth = 190;

}  // namespace beepline::res
