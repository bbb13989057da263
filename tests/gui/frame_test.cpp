// The main frame in a real window: menu, accelerators, toolbar, status bar,
// the hosted form, and the ways it closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <string>
#include <vector>

#include "gui/probe_window.h"
#include "gui/qt_test_support.h"
#include "platform/window/forced_shutdown.h"
#include "platform/window/frame_window.h"
#include "platform/window/images.h"
#include "platform/window/message_box.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline::qt::test {
namespace {

using beepline::test::Sj;
using window::Accelerator;
using window::CommandPrompt;
using window::ControlKind;
using window::ControlTemplate;
using window::DialogTemplate;
using window::FrameTemplate;
using window::kIdAppExit;
using window::kIdViewStatusBar;
using window::kIdViewToolBar;
using window::MenuItem;
using window::ToolbarSlot;

// The ids decide what the frame makes of each item. TestApp answers for kCmdOpen alone, so undo
// and copy stand for commands without a handler, which the frame has to show disabled. The value
// of kCmdDialog also appears as text in the SIGTERM test, which expects the event "command 300";
// change both together.
enum : int {
  kCmdOpen = 100,   // handled by the application
  kCmdCopy = 200,   // handled by nobody
  kCmdUndo = 201,   // handled by nobody
  kCmdDialog = 300  // the form opens a dialog
};
enum : int { kFormEdit = 10, kFormButton = 11 };
// The ids the two pictures are registered under. The fixture's constructor does that before any
// frame is created, and kToolbarImages refers to the pictures by these ids.
constexpr int kImageOpen = 9101;
constexpr int kImageExit = 9102;

// clang-format off
const char* const kOpenXpm[] = {
    "16 15 2 1",
    ". c None",
    "K c #000000",
    "................",
    "..KKKK..........",
    ".K....K.........",
    ".KKKKKKKKKKK....",
    ".K.........K....",
    ".K.........K....",
    ".K.........K....",
    ".K.........K....",
    ".K.........K....",
    ".KKKKKKKKKKK....",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
};
// clang-format on
// clang-format off
const char* const kExitXpm[] = {
    "16 15 2 1",
    ". c None",
    "K c #000000",
    "................",
    "................",
    "................",
    "................",
    "KKK.K...K.K.KKK.",
    "K...K...K.K..K..",
    "K....K.K..K..K..",
    "KKK...K...K..K..",
    "K....K.K..K..K..",
    "K...K...K.K..K..",
    "KKK.K...K.K..K..",
    "................",
    "................",
    "................",
    "................",
    "................",
};
// clang-format on

// clang-format off
constexpr MenuItem kFileMenu[] = {
  {"開く(&O)", kCmdOpen, "Ctrl+O"},
  {.separator = true},
  {"終了(&X)", kIdAppExit},
};
constexpr MenuItem kEditMenu[] = {
  {"元に戻す(&U)", kCmdUndo, "Ctrl+Z"},
  {"コピー(&C)", kCmdCopy, "Ctrl+C"},
};
constexpr MenuItem kViewMenu[] = {
  {"ツールバー(&T)", kIdViewToolBar},
  {"ステータス バー(&S)", kIdViewStatusBar},
};
// The order here gives the popup numbers the tests pass to Item, Open and MenuScreenshot: 0 is the
// file menu, 1 the edit menu, 2 the view menu.
constexpr MenuItem kMenu[] = {
  {.caption = "ﾌｧｲﾙ(&F)", .popup = kFileMenu},
  {.caption = "編集(&E)", .popup = kEditMenu},
  {.caption = "表示(&V)", .popup = kViewMenu},
};
// The key text in a menu item is only what its caption shows after a tab, as in "コピー(&C)\tCtrl+C";
// the keys are listed here a second time, so a changed shortcut needs both tables. Z and C lead to
// commands without a handler on purpose, which gives the accelerator test a disabled key to press.
constexpr Accelerator kAccelerators[] = {{'O', kCmdOpen}, {'Z', kCmdUndo}, {'C', kCmdCopy}};
// Each slot is a command and an index into kToolbarImages, so {kIdAppExit, 1} takes kImageExit.
// The slot with command 0 is the gap between the buttons, and it counts as an action of the
// toolbar: three slots, three actions.
constexpr ToolbarSlot kToolbar[] = {{kCmdOpen, 0}, {0, 0}, {kIdAppExit, 1}};
constexpr int kToolbarImages[] = {kImageOpen, kImageExit};
// Undo and copy have no entry, and the prompt test expects an empty pane when undo is highlighted.
constexpr CommandPrompt kPrompts[] = {
  {kCmdOpen, "ファイルを開く"},
  {kIdAppExit, "終了します"},
  {kIdViewToolBar, "ﾂｰﾙﾊﾞｰの表示/非表示"},
};
// The controls leave a margin of 8 units in the 140 by 32 form: the edit ends at 8 + 80 = 88, the
// button runs from 92 to 132, and both end at 8 + 16 = 24.
constexpr ControlTemplate kFormControls[] = {
  {kFormEdit,   ControlKind::kEdit,       "",     {8, 8, 80, 16}, window::kTabStop | window::kBorder},
  {kFormButton, ControlKind::kPushButton, "押す", {92, 8, 40, 16}, window::kTabStop},
};
// OK is the dialog's one button, so a result of kIdCancel in the tests below can't come from a
// button; it shows that the shutdown ended the dialog.
constexpr ControlTemplate kDialogControls[] = {
  {window::kIdOk, ControlKind::kPushButton, "OK", {4, 4, 36, 14}, window::kDefault | window::kTabStop},
};
// clang-format on

const FrameTemplate kFrameTemplate{
    .caption = "試験用 -  ",
    .icon = kImageOpen,
    .menu = kMenu,
    .accelerators = kAccelerators,
    .toolbar = kToolbar,
    .toolbarImages = kToolbarImages,
    .prompts = kPrompts,
    .idlePrompt = "ﾚﾃﾞｨ",
};
constexpr DialogTemplate kFormTemplate{
    720, window::WindowKind::kChildForm, "", 140, 32, "System", 10, kFormControls};
constexpr DialogTemplate kDialogTemplate{
    721, window::WindowKind::kDialog, "確認", 60, 22, "System", 10, kDialogControls};

// Notes that OnDestroy ran, so that a test can still ask after the window itself is gone.
class TestFrame : public window::FrameWindow {
 public:
  TestFrame() : FrameWindow(kFrameTemplate) {}
  bool destroyed = false;

 protected:
  void OnDestroy() override { destroyed = true; }
};

// Stands in for the program behind the frame. HandlesCommand decides which items are enabled, and
// commands keeps what arrived in order, repeats included, so a test sees both a missing and a
// doubled call.
class TestApp : public window::CommandTarget {
 public:
  std::vector<int> commands;
  bool HandlesCommand(int id) const override { return id == kCmdOpen; }
  void OnCommand(int id) override { commands.push_back(id); }
};

// A frame with its form, as the program starts it.
class FrameTest : public QtFixture {
 protected:
  FrameTest() {
    window::RegisterImage(kImageOpen, kOpenXpm);
    window::RegisterImage(kImageExit, kExitXpm);
    frame.SetApplication(&app);
  }

  // Every test calls this first, because main is null until then. The form can only be hosted in a
  // frame that exists, and the wait for exposure makes sure that later size and visibility checks
  // see a window that is really shown.
  void Start() {
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(frame.CreateClient(form));
    main = FrameWidget(frame);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  }

  // Finds an item by the command id kept in its action's data, not by its caption. Separators are
  // passed over, as they stand for no command. A missing item is reported with ADD_FAILURE because
  // the ASSERT macros can't be used in a function that returns a value.
  QAction* Item(int popup, int command) {
    for (QAction* action : FramePopup(frame, popup)->actions()) {
      if (!action->isSeparator() && action->data().toInt() == command) return action;
    }
    ADD_FAILURE() << "no menu item " << command;
    return nullptr;
  }

  // Opens a popup as the user would (its items are brought up to date).
  QMenu* Open(int popup) {
    QMenu* menu = FramePopup(frame, popup);
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(main->mapToGlobal(QPoint(0, 0)));
    return menu;
  }

  QString Pane(int pane) { return StatusPane(frame, pane)->text(); }

  TestFrame frame;
  TestApp app;
  Probe form{kFormTemplate};
  // Set by Start and not owned here; the frame's window belongs to the frame.
  QMainWindow* main = nullptr;
};

TEST_F(FrameTest, TheFrameHoldsItsBarsAndFitsTheFormExactly) {
  Start();
  EXPECT_EQ(main->windowTitle(), QStringLiteral("試験用 -  "));
  QWidget* formWidget = WindowWidget(form);
  ASSERT_NE(formWidget, nullptr);
  EXPECT_TRUE(main->isAncestorOf(formWidget));
  auto* host = qobject_cast<QScrollArea*>(main->centralWidget());
  ASSERT_NE(host, nullptr);
  // Equal sizes mean that the scroll area shows no scroll bars and leaves no spare space around
  // the form.
  EXPECT_EQ(host->viewport()->size(), formWidget->size());

  auto* toolBar = main->findChild<QToolBar*>();
  ASSERT_NE(toolBar, nullptr);
  EXPECT_TRUE(toolBar->isVisible());
  EXPECT_FALSE(toolBar->isMovable());
  EXPECT_EQ(main->toolBarArea(toolBar), Qt::TopToolBarArea);
  QToolButton* open = ToolbarButton(frame, kCmdOpen);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->iconSize(), QSize(16, 15));
  EXPECT_FALSE(open->icon().isNull());
  EXPECT_FALSE(open->autoRaise());
  EXPECT_EQ(toolBar->actions().size(), 3);  // open, a gap, exit

  EXPECT_TRUE(main->statusBar()->isVisible());
  EXPECT_EQ(Pane(0), QStringLiteral("ﾚﾃﾞｨ"));
  EXPECT_GE(StatusPane(frame, 0)->minimumWidth(), 100);
  EXPECT_EQ(StatusPane(frame, 2)->width(), 70);
  // The Caps Lock pane must have room for its text in its own font, yet stay narrower than the 70
  // pixels of the pane after it.
  EXPECT_GE(StatusPane(frame, 1)->width(),
            QFontMetrics(StatusPane(frame, 1)->font()).horizontalAdvance(QStringLiteral("CAP")));
  EXPECT_LT(StatusPane(frame, 1)->width(), 70);
  // Offscreen there is no Caps Lock to show.
  EXPECT_EQ(Pane(1), QString());

  // The trailing blanks have to arrive in the pane untrimmed.
  frame.SetPaneText(2, "TOKYO   ");
  EXPECT_EQ(Pane(2), QStringLiteral("TOKYO   "));

  Screenshot(frame, "gui_frame");
  MenuScreenshot(frame, 0, "gui_frame_menu_file");
  MenuScreenshot(frame, 1, "gui_frame_menu_edit");
  MenuScreenshot(frame, 2, "gui_frame_menu_view");
  Screenshot(form, "gui_frame_form");
}

TEST_F(FrameTest, MinimiseAndRestoreReachTheWindow) {
  Start();
  frame.Minimize();
  EXPECT_TRUE(main->isMinimized());
  EXPECT_TRUE(beepline::test::IsMinimized(frame));
  frame.Restore();
  EXPECT_FALSE(main->isMinimized());
  EXPECT_FALSE(beepline::test::IsMinimized(frame));
  EXPECT_TRUE(main->isVisible());
  // The desktop may minimise it too; the frame asks the window.
  main->showMinimized();
  EXPECT_TRUE(beepline::test::IsMinimized(frame));
  frame.Restore();
  EXPECT_FALSE(beepline::test::IsMinimized(frame));
}

TEST_F(FrameTest, MenuItemsAreEnabledAndCheckedAsTheFrameSays) {
  Start();
  // Opening is what refreshes the items, and they keep that state once hidden, so the popup can be
  // closed again before the checks.
  Open(1)->hide();
  EXPECT_FALSE(Item(1, kCmdUndo)->isEnabled());
  EXPECT_FALSE(Item(1, kCmdCopy)->isEnabled());
  EXPECT_EQ(Item(1, kCmdCopy)->text(), QStringLiteral("コピー(&C)\tCtrl+C"));

  Open(0)->hide();
  EXPECT_TRUE(Item(0, kCmdOpen)->isEnabled());
  // TestApp does not answer for the exit command; it is enabled because the frame handles it
  // itself.
  EXPECT_TRUE(Item(0, kIdAppExit)->isEnabled());

  Open(2)->hide();
  EXPECT_TRUE(Item(2, kIdViewToolBar)->isChecked());
  EXPECT_TRUE(Item(2, kIdViewStatusBar)->isChecked());

  // The toolbar item hides the toolbar; the next time the popup opens the
  // item is no longer checked.
  Item(2, kIdViewToolBar)->trigger();
  EXPECT_FALSE(frame.IsToolBarVisible());
  EXPECT_TRUE(main->findChild<QToolBar*>()->isHidden());
  Open(2)->hide();
  EXPECT_FALSE(Item(2, kIdViewToolBar)->isChecked());
  Item(2, kIdViewStatusBar)->trigger();
  EXPECT_TRUE(main->statusBar()->isHidden());
  // The window keeps its size; the form stays where it was.
  Screenshot(frame, "gui_frame_bars_hidden");

  Item(0, kCmdOpen)->trigger();
  // One entry only: the two view commands triggered above stayed with the frame and never reached
  // the application.
  EXPECT_EQ(app.commands, std::vector<int>{kCmdOpen});
}

TEST_F(FrameTest, PromptsFollowTheHighlightAndTheHeldButton) {
  Start();
  QMenu* file = Open(0);
  file->setActiveAction(Item(0, kCmdOpen));
  EXPECT_EQ(Pane(0), QStringLiteral("ファイルを開く"));
  file->setActiveAction(Item(0, kIdAppExit));
  EXPECT_EQ(Pane(0), QStringLiteral("終了します"));
  file->hide();
  EXPECT_EQ(Pane(0), QStringLiteral("ﾚﾃﾞｨ"));

  // A disabled item can be highlighted; it has no prompt.
  QMenu* edit = Open(1);
  edit->setActiveAction(Item(1, kCmdUndo));
  EXPECT_EQ(Pane(0), QString());
  edit->hide();

  QToolButton* open = ToolbarButton(frame, kCmdOpen);
  // Press and release are sent apart, since a click would hide the state in between: while the
  // button is held its prompt shows and nothing has run; the release runs the command and brings
  // the idle text back.
  QTest::mousePress(open, Qt::LeftButton);
  EXPECT_EQ(Pane(0), QStringLiteral("ファイルを開く"));
  EXPECT_TRUE(app.commands.empty());
  QTest::mouseRelease(open, Qt::LeftButton);
  EXPECT_EQ(Pane(0), QStringLiteral("ﾚﾃﾞｨ"));
  EXPECT_EQ(app.commands, std::vector<int>{kCmdOpen});
}

TEST_F(FrameTest, AcceleratorsRunEnabledCommandsAndSwallowDisabledOnes) {
  Start();
  auto* edit = qobject_cast<QLineEdit*>(ControlWidget(form, kFormEdit));
  // Typed first so that the edit has something to undo; on an empty edit the Ctrl+Z check below
  // would pass even if the key got through.
  QTest::keyClicks(edit, "ab");
  ASSERT_EQ(form.GetText(kFormEdit), "ab");
  // Ctrl+Z is the disabled undo command: the edit never sees it (it would undo).
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("ab"));
  EXPECT_EQ(form.GetText(kFormEdit), "ab");
  QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
  // The same key from the button shows that the accelerator does not depend on which control of
  // the form has the focus.
  QTest::keyClick(ControlWidget(form, kFormButton), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(app.commands, (std::vector<int>{kCmdOpen, kCmdOpen}));
  // Shift as well is another key.
  QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(app.commands.size(), 2u);
}

TEST_F(FrameTest, TheCloseBoxRunsTheShutDown) {
  Start();
  main->close();
  EXPECT_TRUE(frame.destroyed);
  EXPECT_FALSE(form.IsCreated());
  EXPECT_EQ(FrameWidget(frame), nullptr);
  // FrameWidget already answers null here, so the old window is asked through the pointer kept by
  // Start.
  EXPECT_FALSE(main->isVisible());
  // The main loop that was told to end before it ran returns at once.
  backend.RunMainLoop();
}

TEST_F(FrameTest, TheExitCommandEndsTheMainLoop) {
  Start();
  // Posted, so the click happens inside the main loop that it has to end.
  backend.Post([this] { ToolbarButton(frame, kIdAppExit)->click(); });
  // The timer's context object. When guard goes out of scope at the end of the test, a timer still
  // pending is dropped with it and can't fail or stop a later test. If the loop hangs, the timer
  // records a failure and ends the loop with exit(1).
  QObject guard;
  QTimer::singleShot(kPatienceMs, &guard, [] {
    ADD_FAILURE() << "the main loop did not end";
    QCoreApplication::exit(1);
  });
  backend.RunMainLoop();
  EXPECT_TRUE(frame.destroyed);
}

TEST_F(FrameTest, ClosingTheFrameFromADialogEndsTheDialogAndTheMainLoop) {
  Start();
  Probe dialog(kDialogTemplate, &form);
  int dialogResult = 0;
  int afterwards = 0;
  // DoModal blocks, so the command is posted from onInit and runs in the dialog's own loop. It
  // calls onCommand, which tells the frame to exit while the dialog is still open; DoModal must
  // then return before the main loop can end.
  dialog.onInit = [this](Probe& p) {
    backend.Post([&p] { p.OnCommand(kCmdDialog); });  // once the dialog runs
  };
  dialog.onCommand = [&](Probe&, int) { frame.ExecuteCommand(kIdAppExit); };
  backend.Post([&] {
    dialogResult = dialog.DoModal();
    // Once the program is ending no message box waits for an answer.
    afterwards = window::MessageBox(nullptr, Sj("終了しますか？"), window::MessageKind::kQuestion);
  });
  QObject guard;
  QTimer::singleShot(kPatienceMs, &guard, [] {
    ADD_FAILURE() << "the main loop did not end";
    QCoreApplication::exit(1);
  });

  backend.RunMainLoop();

  EXPECT_EQ(dialogResult, window::kIdCancel);
  // The question is answered No without anyone being asked, so code that goes on after the dialog
  // can't hold up the exit.
  EXPECT_EQ(afterwards, window::kIdNo);
  EXPECT_TRUE(frame.destroyed);
}

// Three loops are nested when the signal comes: the main loop, the dialog's and the message box's.
// They have to unwind from the inside out: the box answers No, the command handler returns, the
// dialog ends with cancel, and then the frame closes.
TEST_F(FrameTest, SigtermWithADialogAndAMessageBoxOpenClosesTheFrame) {
  InstallShutdownSignals();
  Start();
  Probe dialog(kDialogTemplate, &form);
  int dialogResult = 0;
  int answer = 0;
  dialog.onInit = [this](Probe& p) {
    backend.Post([&p] { p.OnCommand(kCmdDialog); });  // once the dialog runs
  };
  dialog.onCommand = [&](Probe& p, int) {
    answer = p.MessageBox(Sj("送信しますか？"), window::MessageKind::kQuestion);
  };
  backend.Post([&] { dialogResult = dialog.DoModal(); });
  // The signal waits until the active modal widget is a message box; the dialog alone would
  // satisfy a plain check for any modal widget, and the signal would come too early.
  WhenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [] { std::raise(SIGTERM); });
  QObject guard;
  QTimer::singleShot(kPatienceMs, &guard, [] {
    ADD_FAILURE() << "the main loop did not end";
    QCoreApplication::exit(1);
  });

  backend.RunMainLoop();

  EXPECT_TRUE(window::ForcedShutdownRequested());
  EXPECT_EQ(answer, window::kIdNo);
  EXPECT_EQ(dialogResult, window::kIdCancel);
  // The command came first and the cancel after it, with no second command or OK between them.
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"command 300", "cancel"}));
  EXPECT_TRUE(frame.destroyed);
  EXPECT_EQ(FrameWidget(frame), nullptr);
}

// Each of the signals that end a program started from a terminal or a
// session (Ctrl+C among them) closes the frame like the exit command.
class ShutdownSignalTest : public FrameTest, public testing::WithParamInterface<int> {};

// Runs once for each signal in the list below, with a new fixture each time. The handlers are
// installed before the signal is raised, since the default action of these signals would end the
// test program.
TEST_P(ShutdownSignalTest, ClosesTheFrame) {
  InstallShutdownSignals();
  Start();
  const int signal = GetParam();
  WhenReady([&] { return main->isVisible(); }, [signal] { std::raise(signal); });
  QObject guard;
  QTimer::singleShot(kPatienceMs, &guard, [] {
    ADD_FAILURE() << "the main loop did not end";
    QCoreApplication::exit(1);
  });

  backend.RunMainLoop();

  EXPECT_TRUE(window::ForcedShutdownRequested());
  EXPECT_TRUE(frame.destroyed);
  // Takes back the shutdown request before the next signal's case runs.
  window::ResetForcedShutdown();
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, ShutdownSignalTest, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& row) {
                           // Names the cases TERM, HUP and INT in place of 0, 1 and 2. gtest wants
                           // such names unique and made of letters, digits and underscores, and
                           // sigabbrev_np returns null for a number it doesn't know, so only
                           // signals with an abbreviation can be added.
                           return std::string(sigabbrev_np(row.param));
                         });

}  // namespace
}  // namespace beepline::qt::test
