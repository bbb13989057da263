// Time, nesting and message boxes on the Qt event loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "gui/probe_window.h"
#include "gui/qt_test_support.h"
#include "platform/window/backend.h"
#include "platform/window/message_box.h"
#include "support/test_text.h"

namespace beepline::qt::test {
namespace {

using beepline::test::Sj;
using window::ControlKind;
using window::ControlTemplate;
using window::DialogTemplate;
using window::kIdCancel;
using window::kIdNo;
using window::kIdOk;
using window::kIdYes;
using window::MessageKind;

// The label starts empty in the templates; the popup test gives it a text from onInit.
constexpr int kLabel = 10;

// clang-format off
constexpr ControlTemplate kSmallControls[] = {
  {kLabel, ControlKind::kStatic, "", {4, 4, 80, 8}},
  {kIdOk, ControlKind::kPushButton, "OK", {4, 16, 36, 14}, window::kDefault | window::kTabStop},
};
// clang-format on

constexpr DialogTemplate kOuterTemplate{
    710, window::WindowKind::kPopup, "外側", 90, 34, "System", 10, kSmallControls};
// The two dialogs share their size and controls with the popup and differ from it in id, kind and
// caption, so differences in behaviour do not come from the layout.
constexpr DialogTemplate kFirstTemplate{
    711, window::WindowKind::kDialog, "一段目", 90, 34, "System", 10, kSmallControls};
constexpr DialogTemplate kSecondTemplate{
    712, window::WindowKind::kDialog, "二段目", 90, 34, "System", 10, kSmallControls};

// Timer ids are passed to onTimer. The deadline test sets two of them on one window and tells from
// the id which one fired.
constexpr int kOuterTimer = 1;
constexpr int kFirstTimer = 2;
constexpr int kSecondTimer = 3;

using ModalTest = QtFixture;

// The open message box, once it is on the screen.
QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Compares the whole text, including the mnemonic, so the caller passes "はい(&Y)" and not "はい".
// Gives null if no button matches.
QAbstractButton* ButtonLabelled(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST_F(ModalTest, EveryTimerKeepsFiringInNestedModalRuns) {
  // A modeless popup ticks; a dialog opened over it ticks and opens a second
  // one from its timer handler; the second ends only once all three timers
  // have fired while it was open, so a timer that stops in a nested loop
  // shows as a dialog that never ends.
  Probe outer(kOuterTemplate);
  // The popup has no modal loop of its own, so its ticks depend on the loops of the dialogs opened
  // over it.
  ASSERT_TRUE(outer.Create());
  int outerTicks = 0;
  outer.onTimer = [&](Probe&, int) { ++outerTicks; };
  ASSERT_TRUE(outer.SetTimer(kOuterTimer, 5));

  Probe first(kFirstTemplate, &outer);
  Probe second(kSecondTemplate, &first);
  int firstTicks = 0;
  int secondTicks = 0;
  int secondResult = 0;
  int outerAtSecond = 0;
  int firstAtSecond = 0;
  first.onInit = [](Probe& p) { p.SetTimer(kFirstTimer, 5); };
  first.onTimer = [&](Probe& p, int) {
    ++firstTicks;
    // The test is for equality because this timer goes on firing while second.DoModal is still
    // running below. Those inner calls see 3, 4 and so on and only count; with >= each of them
    // would try to open the second dialog again.
    if (firstTicks == 2) {
      // Both counts are taken just before the nested run, as a base for the ticks that happen
      // during it. firstAtSecond is therefore 2.
      outerAtSecond = outerTicks;
      firstAtSecond = firstTicks;
      secondResult = second.DoModal();  // nested inside this timer's handler
      p.EndDialog(kIdOk);
    }
  };
  second.onInit = [](Probe& p) { p.SetTimer(kSecondTimer, 5); };
  second.onTimer = [&](Probe& p, int) {
    ++secondTicks;
    // Each timer must fire three times while the second dialog is open. If the outer count was 4
    // at the start, the dialog ends once outerTicks is at least 7, firstTicks at least 5 and
    // secondTicks at least 3.
    if (secondTicks >= 3 && outerTicks >= outerAtSecond + 3 && firstTicks >= firstAtSecond + 3) {
      Screenshot(p, "gui_nested_dialog");
      p.KillTimer(kSecondTimer);
      // The value 7 is none of the named results checked in these tests, so finding it in
      // secondResult shows that EndDialog's argument came back through the nested DoModal.
      p.EndDialog(7);
    }
  };

  QObject guard;
  QTimer::singleShot(kPatienceMs, &guard, [&] {
    ADD_FAILURE() << "the nested runs did not end; ticks: outer " << outerTicks << ", first "
                  << firstTicks << ", second " << secondTicks;
    // The inner dialog is ended first, because the first dialog's handler is still waiting inside
    // second.DoModal and cannot return before that.
    second.EndDialog(-2);
    first.EndDialog(-2);
  });
  EXPECT_EQ(first.DoModal(), kIdOk);
  EXPECT_EQ(secondResult, 7);
  EXPECT_GE(outerTicks, outerAtSecond + 3);
  // The popup was created modeless, so no modal run ends it and the test destroys it itself.
  outer.Destroy();
}

TEST_F(ModalTest, APopupRunModallySitsInTheScreenCornerAndBlocksTheRest) {
  Probe popup(kOuterTemplate);
  popup.onInit = [](Probe& p) { p.SetText(kLabel, Sj("18:05")); };
  RunModalWith(popup, [&](window::Window& w) {
    QWidget* top = WindowWidget(w);
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(top->parentWidget(), nullptr);  // stays up while the main window is minimised
    QFont font(QStringLiteral("IPAGothic"));
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    // Works out the average letter width in whole pixels, rounded to nearest: the width of 52
    // letters is divided by 26, then 1 is added and the sum is halved. For an advance of 364 this
    // gives 14, then 15, then 7.
    const int unitX = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
    const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    // The popup sits 5 dialog units from the corner of the usable screen area, where a unit is a
    // quarter of the letter width across and an eighth of the font height down. With a width of 7
    // and a height of 16 the offset is 8.75 and 10, which rounds to 9 and 10 pixels.
    EXPECT_EQ(top->pos(),
              corner + QPoint(static_cast<int>(std::lround(5 * unitX / 4.0)),
                              static_cast<int>(std::lround(5 * metrics.height() / 8.0))));
    Screenshot(w, "gui_popup");
    // The key goes to the OK button, yet it must cancel the popup and not press the button; the
    // event list below therefore holds "cancel" alone.
    QTest::keyClick(ControlWidget(w, kIdOk), Qt::Key_Escape);
  });
  EXPECT_EQ(popup.events, (std::vector<std::string>{"cancel"}));
}

TEST_F(ModalTest, ATimerStoppedInItsOwnHandlerNeverFiresAgain) {
  Probe dialog(kFirstTemplate);
  int ticks = 0;
  dialog.onInit = [](Probe& p) { p.SetTimer(kFirstTimer, 1); };
  dialog.onTimer = [&](Probe& p, int) {
    ++ticks;
    // The timer is set to 1 ms and the dialog stays open for about 30 ms more, so a timer that
    // survived this call would have many chances to raise ticks above 1.
    p.KillTimer(kFirstTimer);
    // Ends a little later, from the loop, after more chances to fire.
    QTimer::singleShot(30, [&p] { p.EndDialog(kIdOk); });
  };
  EXPECT_EQ(RunModalWith(dialog, [](window::Window&) {}), kIdOk);
  EXPECT_EQ(ticks, 1);
}

TEST_F(ModalTest, ADeadlineTimerFiresOnceAndAKilledOneNever) {
  Probe dialog(kFirstTemplate);
  std::vector<int> ticks;
  window::Instant deadline{};
  dialog.onInit = [&](Probe& p) {
    deadline = window::Now() + std::chrono::milliseconds(5);
    EXPECT_TRUE(p.SetTimerAt(kFirstTimer, deadline));
    // Both timers get the same deadline, and the second is killed before the loop can deliver it.
    // Only the kill can explain why its id is missing from ticks.
    EXPECT_TRUE(p.SetTimerAt(kSecondTimer, deadline));
    p.KillTimer(kSecondTimer);
  };
  dialog.onTimer = [&](Probe& p, int id) {
    // Storing the id rather than a count lets one comparison catch both a repeated first timer and
    // a second timer that fired after all.
    ticks.push_back(id);
    // Never early; then ends from the loop, after more chances to fire.
    EXPECT_GE(window::Now(), deadline);
    QTimer::singleShot(30, [&p] { p.EndDialog(kIdOk); });
  };
  EXPECT_EQ(RunModalWith(dialog, [](window::Window&) {}), kIdOk);
  EXPECT_EQ(ticks, std::vector<int>{kFirstTimer});
}

TEST_F(ModalTest, MessageBoxesShowTheOriginalsButtonsAndAnswer) {
  struct Row {
    const char* name;  // also the screenshot's
    MessageKind kind;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString click;
    int answer;
  };
  const QString ok = QStringLiteral("OK");
  const QString yes = QStringLiteral("はい(&Y)");
  const QString no = QStringLiteral("いいえ(&N)");
  // The question kind has two rows, one for each button, because its answer depends on the click.
  // The button lists are compared in order, so yes must come before no.
  const Row rows[] = {
      {"gui_message_exclamation", MessageKind::kExclamation, QMessageBox::Warning, {ok}, ok, kIdOk},
      {"gui_message_stop", MessageKind::kStop, QMessageBox::Critical, {ok}, ok, kIdOk},
      {"gui_message_information",
       MessageKind::kInformation,
       QMessageBox::Information,
       {ok},
       ok,
       kIdOk},
      {"gui_message_plain", MessageKind::kPlain, QMessageBox::NoIcon, {ok}, ok, kIdOk},
      {"gui_message_question_yes",
       MessageKind::kQuestion,
       QMessageBox::Question,
       {yes, no},
       yes,
       kIdYes},
      {"gui_message_question_no",
       MessageKind::kQuestion,
       QMessageBox::Question,
       {yes, no},
       no,
       kIdNo},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The check has to be arranged before MessageBox is called, since that call does not return
    // until the box is answered. The click at the end of the callback is what lets it return.
    WhenReady([] { return OpenBox() != nullptr; },
              [&] {
                QMessageBox* box = OpenBox();
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Beepline"));
                EXPECT_EQ(box->text(), QStringLiteral("送信を終了しました。\n次の行"));
                EXPECT_EQ(box->icon(), row.icon);
                QStringList labels;
                for (QAbstractButton* button : box->buttons()) labels << button->text();
                EXPECT_EQ(labels, row.buttons);
                WidgetScreenshot(*box, row.name);
                QAbstractButton* button = ButtonLabelled(box, row.click);
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(button, Qt::LeftButton);
              });
    EXPECT_EQ(window::MessageBox(nullptr, Sj("送信を終了しました。\n次の行"), row.kind),
              row.answer);
  }
}

TEST_F(ModalTest, AQuestionCannotBeEscapedOrClosedButAnOkBoxCan) {
  WhenReady([] { return OpenBox() != nullptr; },
            [] {
              QMessageBox* box = OpenBox();
              // Both ways of dismissing the box are tried and must leave it on the screen. Only
              // the click on the no button that follows lets MessageBox return.
              QTest::keyClick(box, Qt::Key_Escape);
              box->close();
              EXPECT_TRUE(box->isVisible());
              QTest::mouseClick(ButtonLabelled(box, QStringLiteral("いいえ(&N)")), Qt::LeftButton);
            });
  EXPECT_EQ(window::MessageBox(nullptr, Sj("続けますか？"), MessageKind::kQuestion), window::kIdNo);

  // With a single OK button there is nothing to decide, so Escape counts as OK and the answer is
  // kIdOk.
  WhenReady([] { return OpenBox() != nullptr; },
            [] { QTest::keyClick(OpenBox(), Qt::Key_Escape); });
  EXPECT_EQ(window::MessageBox(nullptr, Sj("注意"), MessageKind::kExclamation), kIdOk);
}

TEST_F(ModalTest, APostedTaskRunsLaterAndMayEndAModalRun) {
  Probe dialog(kFirstTemplate);
  std::vector<std::string> order;
  const int result = RunModalWith(dialog, [&](window::Window& w) {
    // Post only queues the task, even when called from inside the running loop. The callback
    // therefore finishes and records "after post" before the task runs and ends the dialog.
    backend.Post([&] {
      order.push_back("posted");
      w.EndDialog(kIdCancel);
    });
    order.push_back("after post");
  });
  EXPECT_EQ(result, kIdCancel);
  EXPECT_EQ(order, (std::vector<std::string>{"after post", "posted"}));
}

TEST_F(ModalTest, TheBusyCursorIsTheWaitCursor) {
  backend.SetBusyCursor(true);
  // Setting it twice and clearing it once must leave no override cursor. Qt keeps these cursors on
  // a stack, so if each call pushed one, the single clear below would leave the first in place.
  backend.SetBusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  backend.SetBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace beepline::qt::test
