/*
 * Constant tables that describe the main window: its menus, shortcut keys, toolbar and status bar
 * prompts, gathered into the one exported template at the end. Command ids tie the tables
 * together, so one command can appear in a menu, on the toolbar and among the prompts, and a new
 * command may need a row in each. The template refers to the tables by name, so each must be
 * defined above it.
 */
#include "resources/main_frame_resources.h"

#include "resources/images/images.h"

namespace beepline::res {
namespace {

using window::MenuItem;

// clang-format off

// Menu 2. A caption's "(&F)" is its mnemonic, as the original showed it.
constexpr MenuItem kFileMenu[] = {
  {"ﾛｸﾞをｵｰﾌﾟﾝ(&O)", kCmdOpenLog},
  {"送信待ちの一覧(&Q)...", kCmdQueueList},
  {.separator = true},
  {"終了(&X)", kCmdExit},
};
// The third field is only the shortcut's text; the key itself is bound in kAccelerators. Change
// both together: undo shows "Ctrl+Z" here and has 'Z' there.
constexpr MenuItem kEditMenu[] = {
  {"アンドゥ(&U)", kCmdEditUndo, "Ctrl+Z"},
  {.separator = true},
  {"切り取り(&T)", kCmdEditCut, "Ctrl+X"},
  {"コピー(&C)", kCmdEditCopy, "Ctrl+C"},
  {"貼り付け(&P)", kCmdEditPaste, "Ctrl+V"},
};
// The letter after "&" must stay unique within a popup; here M, A, P, U and O are taken.
constexpr MenuItem kSettingsMenu[] = {
  {"ﾓﾃﾞﾑ/送信の設定(&M)...", kCmdModemSettings},
  {"電話帳の設定(&A)...", kCmdPhoneBook},
  {"ﾎﾟｹﾍﾞﾙの設定(&P)...", kCmdPagerSettings},
  {"ﾕｰｻﾞｰ定義文の設定(&U)...", kCmdUserMessages},
  {.separator = true},
  {"ｵﾌﾟｼｮﾝ(&O)...", kCmdOptions},
};
constexpr MenuItem kViewMenu[] = {
  {"ツールバー(&T)", kCmdViewToolBar},
  {"ステータス バー(&S)", kCmdViewStatusBar},
};
constexpr MenuItem kHelpMenu[] = {
  {"目次(&C)", kCmdHelpIndex},
  {"ヘルプの使い方(&H)", kCmdHelpUsing},
  {.separator = true},
  {"ﾊﾞｰｼﾞｮﾝ情報(&A)...", kCmdAppAbout},
};
// Each entry opens a popup instead of carrying a command, so the popup tables have to come first.
constexpr MenuItem kMenu[] = {
  {.caption = "ﾌｧｲﾙ(&F)", .popup = kFileMenu},
  {.caption = "編集(&E)", .popup = kEditMenu},
  {.caption = "設定(&S)", .popup = kSettingsMenu},
  {.caption = "表示(&V)", .popup = kViewMenu},
  {.caption = "ﾍﾙﾌﾟ(&H)", .popup = kHelpMenu},
};

// Virtual-key accelerators of the edit menu: they act on the focused edit.
constexpr window::Accelerator kAccelerators[] = {
  {'Z', kCmdEditUndo}, {'X', kCmdEditCut}, {'C', kCmdEditCopy}, {'V', kCmdEditPaste},
};

// Eleven slots; 0 is a gap. Images are indexes into kToolbarImages.
constexpr window::ToolbarSlot kToolbar[] = {
  {kCmdOpenLog, 0},       {0, 0},
  {kCmdModemSettings, 1}, {kCmdPhoneBook, 2}, {kCmdPagerSettings, 3}, {kCmdUserMessages, 4},
  {0, 0},
  {kCmdOptions, 5},       {0, 0},
  {kCmdExit, 6},          {kCmdAppAbout, 7},
};
// Position matters, since kToolbar picks images by index: kCmdOptions has 5, which is
// kImageToolOptions. Inserting an image in the middle shifts every later index, so append it or
// renumber the slots.
constexpr int kToolbarImages[] = {
  kImageToolOpenLog, kImageToolModem, kImageToolPhoneBook,
  kImageToolPager,   kImageToolUser,  kImageToolOptions,
  kImageToolExit,    kImageToolAbout,
};

// Rows are matched to commands by id rather than by position. The edit commands have no row here.
constexpr window::CommandPrompt kPrompts[] = {
  {kCmdOpenLog,        "送信ﾛｸﾞﾌｧｲﾙのｵｰﾌﾟﾝ"},
  {kCmdQueueList,      "送信待ちのﾍﾟｰｼﾞの一覧"},
  {kCmdExit,           "Beeplineを終了"},
  {kCmdModemSettings,  "ﾓﾃﾞﾑ/送信の設定"},
  {kCmdPhoneBook,      "電話帳の設定"},
  {kCmdPagerSettings,  "ﾎﾟｹｯﾄﾍﾞﾙの各種設定"},
  {kCmdUserMessages,   "ﾕｰｻﾞｰ定義定型文の設定"},
  {kCmdOptions,        "ｵﾌﾟｼｮﾝ"},
  {kCmdViewToolBar,    "ﾂｰﾙﾊﾞｰの表示/非表示"},
  {kCmdViewStatusBar,  "ｽﾃｰﾀｽﾊﾞｰの表示/非表示"},
  {kCmdHelpIndex,      "ﾍﾙﾌﾟ項目を表示"},
  {kCmdHelpUsing,      "ﾍﾙﾌﾟの使い方"},
  {kCmdAppAbout,       "ﾌﾟﾛｸﾞﾗﾑ情報､ﾊﾞｰｼﾞｮﾝの表示"},
  {kCmdAppExit,        "BEEPLINE を終了します"},
};

// clang-format on

}  // namespace

// The title "Beepline with Win16" followed by " - " and the document name,
// which is a single blank.
const window::FrameTemplate kMainFrameTemplate{
    .caption = "Beepline with Win16 -  ",
    .icon = kImageMainIcon,
    .menu = kMenu,
    .accelerators = kAccelerators,
    .toolbar = kToolbar,
    .toolbarImages = kToolbarImages,
    .prompts = kPrompts,
    .idlePrompt = "ﾚﾃﾞｨ",
    .stretchPaneMinWidth = 100,
    .textPaneWidth = 70,
    .extraPaneWidth = kQueuePaneWidth,
};

}  // namespace beepline::res
