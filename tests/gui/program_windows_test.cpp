// The program's own windows on the Qt backend: the main window with its
// form, menus and toolbar, the about box and the send sequence, as real
// widgets placed by the dialog-unit rule, with real mouse clicks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/application.h"
#include "application/main_frame.h"
#include "composer/composer_form.h"
#include "gui/qt_test_support.h"
#include "platform/files/files.h"
#include "platform/profile/private_profile.h"
#include "resources/about_resources.h"
#include "resources/composer_resources.h"
#include "resources/images/images.h"
#include "resources/main_frame_resources.h"
#include "resources/options_resources.h"
#include "resources/reservation_resources.h"
#include "support/fake_opener.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline::qt::test {
namespace {

namespace fs = std::filesystem;

class ProgramWindowsTest : public QtFixture {
 protected:
  void SetUp() override {
    res::RegisterImages();
    std::string ports = "[Ports]\n";
    for (int n = 1; n <= 4; ++n)
      ports += "COM" + std::to_string(n) + "=" + m_modem.SlaveName() + "\n";
    files::ReplaceFileAtomically(m_folder / "BEEPLINE.INI", ports);
    AppEnvironment environment{m_folder / "BEEPLINE.INI", m_folder / "bell.log"};
    environment.queueFolder = m_folder / "queue";
    m_app = std::make_unique<CBeeplineApp>(environment);
    ASSERT_TRUE(m_app->InitInstance());
    // The first clock tick builds the lists.
    ASSERT_TRUE(WaitFor([&] { return !Form().GetText(res::kIdcCounter).empty(); }));
  }
  void TearDown() override {
    if (m_app && m_app->Frame()) m_app->Frame()->Close();
    m_app.reset();
  }

  CBeeplineView& Form() { return *m_app->View(); }

  // QTest clicks the middle of a widget unless told otherwise. In a radio button wider than its
  // label the middle can lie beyond the part that takes clicks, so this aims 6 pixels from the
  // left edge, at half the height.
  static void ClickRadio(QWidget* radio) {
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
  }

  beepline::test::TempFolder m_folder{"gui"};
  // Made with the fixture, before SetUp writes its name into the ini file, and declared before
  // m_app so that it outlives the program using it.
  beepline::test::Pty m_modem;
  std::unique_ptr<CBeeplineApp> m_app;
};

TEST_F(ProgramWindowsTest, TheFormSitsInTheMainWindowAsItsTemplateSays) {
  QMainWindow* main = FrameWidget(*m_app->Frame());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Beepline with Win16 -  "));
  QWidget* form = WindowWidget(Form());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->size(), Pixels({0, 0, 208, 154}, form->font()).size());
  for (const window::ControlTemplate& control : res::kFormTemplate.controls) {
    if (control.id == window::kIdStatic) continue;
    SCOPED_TRACE(control.id);
    const QRect expected = Pixels(control.rect, form->font());
    const QRect actual = ControlGeometry(Form(), control.id);
    if (control.kind == window::ControlKind::kComboList) {
      // A closed combo box is as high as its font; the template's height is
      // that of the dropped list.
      EXPECT_EQ(actual.topLeft(), expected.topLeft());
      EXPECT_EQ(actual.width(), expected.width());
    } else {
      EXPECT_EQ(actual, expected);
    }
  }
  EXPECT_EQ(StatusPane(*m_app->Frame(), 2)->text(), QStringLiteral("TOKYO   "));
  // The queue's pane takes what the others leave and never widens the
  // window beyond its form.
  EXPECT_EQ(main->width(), form->width());
  m_app->Frame()->SetPaneText(res::kQueuePane,
                              beepline::test::Sj("待ち2 送信中:0312345678 失敗1 未確認1"));
  QApplication::processEvents();
  EXPECT_EQ(main->width(), form->width());
  EXPECT_GT(StatusPane(*m_app->Frame(), res::kQueuePane)->width(), 0);
  Screenshot(*m_app->Frame(), "program_main_window_ntt");
  m_app->Frame()->SetPaneText(res::kQueuePane, "");
  for (int popup = 0; popup < 5; ++popup) {
    MenuScreenshot(*m_app->Frame(), popup, ("program_menu_" + std::to_string(popup)).c_str());
  }
}

TEST_F(ProgramWindowsTest, MouseClicksOnTheCarrierSwitchTheLayouts) {
  // Each carrier has its own group of controls, and a switch must both show the new group and hide
  // the old one. The counter's limit follows too: 30 for Tele, 24 for NTT. Going back to NTT
  // afterwards shows that the switch leaves nothing behind.
  ClickRadio(ControlWidget(Form(), res::kIdcTeleRadio));
  EXPECT_EQ(beepline::test::CheckedRadio(Form(), res::kCarrierRadios), res::kIdcTeleRadio);
  EXPECT_TRUE(ControlWidget(Form(), res::kIdcTeleFixed)->isVisible());
  EXPECT_FALSE(ControlWidget(Form(), res::kIdcNttFixed)->isVisible());
  EXPECT_TRUE(ControlWidget(Form(), res::kIdcTeleNormal)->isVisible());
  EXPECT_FALSE(ControlWidget(Form(), res::kIdcGroupBusiness)->isVisible());
  EXPECT_EQ(beepline::test::U8(Form().GetText(res::kIdcCounter)), "0/30");
  Screenshot(*m_app->Frame(), "program_main_window_tele");

  ClickRadio(ControlWidget(Form(), res::kIdcNttRadio));
  EXPECT_TRUE(ControlWidget(Form(), res::kIdcNttFixed)->isVisible());
  EXPECT_FALSE(ControlWidget(Form(), res::kIdcTeleFixed)->isVisible());
  EXPECT_EQ(beepline::test::U8(Form().GetText(res::kIdcCounter)), "0/24");
}

TEST_F(ProgramWindowsTest, TabRunsThroughTheFormInTemplateOrderAndWraps) {
  // The stops are the template's tab-stop controls that can take the focus
  // now, in template order.
  std::vector<QWidget*> stops;
  for (const window::ControlTemplate& control : res::kFormTemplate.controls) {
    if (!(control.style & window::kTabStop)) continue;
    QWidget* widget = ControlWidget(Form(), control.id);
    // Read from the live widgets, since the carrier hides some controls and an empty number
    // disables the send button. Tab passes over those, so they must not be expected as stops.
    if (widget && widget->isVisible() && widget->isEnabled()) stops.push_back(widget);
  }
  // With a single stop the focus would stay where it is and the test would pass without showing
  // any order.
  ASSERT_GE(stops.size(), 2u);
  struct Case {
    const char* name;
    Qt::Key key;
    int step;  // through stops
  };
  const Case cases[] = {{"Tab", Qt::Key_Tab, 1}, {"Shift+Tab", Qt::Key_Backtab, -1}};
  const auto count = static_cast<int>(stops.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stops.front()->setFocus(Qt::OtherFocusReason);
    // The focus may arrive only after the event loop has run, and a key sent earlier would go to
    // the wrong widget or to none.
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == stops.front(); }));
    // Once round and one further, so that the wrap is seen both ways.
    for (int i = 1; i <= count + 1; ++i) {
      QTest::keyClick(QApplication::focusWidget(), c.key);
      // The % of C++ keeps the sign of its left side, so count is added before the second %. With
      // 5 stops, one step back gives (-1 % 5 + 5) % 5 = 4, the last stop; five steps give 0 and
      // the sixth gives 4 again.
      const int expected = ((i * c.step) % count + count) % count;
      ASSERT_EQ(QApplication::focusWidget(), stops[static_cast<std::size_t>(expected)])
          << "stop " << i << " should be control index " << expected << ", the focus is on "
          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                          : "nothing");
    }
  }
}

TEST_F(ProgramWindowsTest, EnterOnAFocusedPushButtonClicksItAndStaysTheEditsInAnEdit) {
  struct Case {
    const char* name;
    int focus;
    Qt::Key key;
    std::string messageAfter;  // UTF-8
  };
  // The message tells what Enter did: empty means that the clear button was clicked, the old text
  // means that the key stayed with the edit.
  const Case cases[] = {
      {"Return on ｸﾘｱ", res::kIdcClear, Qt::Key_Return, ""},
      {"keypad Enter on ｸﾘｱ", res::kIdcClear, Qt::Key_Enter, ""},
      {"Return in the message edit", res::kIdcMessage, Qt::Key_Return, "ｱｲｳ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled again for each case, because the case before may have cleared it.
    Form().SetText(res::kIdcMessage, beepline::test::Sj("ｱｲｳ"));
    QWidget* focused = ControlWidget(Form(), c.focus);
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == focused; }));
    // The Enter key of a keypad arrives as Key_Enter with the keypad modifier, and Return as
    // another key without it; both have to click the button.
    QTest::keyClick(focused, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(beepline::test::U8(Form().GetText(res::kIdcMessage)), c.messageAfter);
  }
}

TEST_F(ProgramWindowsTest, TheTestButtonPutsTheCaretBeforeTheCharacterWithoutACode) {
  // ヂ (83 61) has a code as a customised Tele phrase; "a" has none. The
  // layer counts bytes (4), the edit shows characters (3).
  AppSettings& settings = m_app->Settings();
  settings.TeleMsgNo = 3;
  settings.ExpansionSetting = 1;
  settings.Sentence[0] = beepline::test::Sj("ヂ");
  // Counted in bytes: the one character of the phrase takes two.
  settings.SentenceLength[0] = 2;
  ClickRadio(ControlWidget(Form(), res::kIdcTeleRadio));
  // Set by the program, not typed, because typing would turn the "a" into "A" and the text would
  // have no character without a code.
  Form().SetText(res::kIdcMessage, beepline::test::Sj("ヂABa"));
  auto* edit = qobject_cast<QLineEdit*>(ControlWidget(Form(), res::kIdcMessage));
  // Everything is selected first, so that the button has to drop the selection as well as move the
  // caret.
  edit->selectAll();
  QTest::mouseClick(qobject_cast<QAbstractButton*>(ControlWidget(Form(), res::kIdcTest)),
                    Qt::LeftButton);
  EXPECT_EQ(edit->cursorPosition(), 3);
  EXPECT_FALSE(edit->hasSelectedText());
  // The same place in bytes: two for ヂ and one each for A and B make 4, where the edit counts 3
  // characters. Equal ends mean a caret without a selection.
  EXPECT_EQ(Form().EditSel(res::kIdcMessage), (std::pair{4, 4}));
}

// An input method commits full-width text; the form shows what the pager
// shows, counts it, and says once in the status bar what it converted.
TEST_F(ProgramWindowsTest, TextFromTheInputMethodBecomesHalfWidthAsItIsTyped) {
  using beepline::test::U8;
  auto* message = qobject_cast<QLineEdit*>(ControlWidget(Form(), res::kIdcMessage));
  auto* number = qobject_cast<QLineEdit*>(ControlWidget(Form(), res::kIdcNumber));
  // sendEvent delivers before it returns, so the converted text can be checked right after commit
  // without waiting.
  auto commit = [](QLineEdit* edit, const QString& text) {
    // What the input method shows while converting, then what it commits.
    QInputMethodEvent preedit(text, {});
    QCoreApplication::sendEvent(edit, &preedit);
    QInputMethodEvent done;
    done.setCommitString(text);
    QCoreApplication::sendEvent(edit, &done);
  };
  commit(message, QStringLiteral("テスト"));
  EXPECT_EQ(message->text(), QStringLiteral("ﾃｽﾄ"));
  EXPECT_EQ(U8(Form().GetText(res::kIdcMessage)), "ﾃｽﾄ");
  // Each half-width character counts two here, so three of them make 6 of the 24.
  EXPECT_EQ(U8(Form().GetText(res::kIdcCounter)), "6/24");
  EXPECT_EQ(StatusPane(*m_app->Frame(), 0)->text(),
            QStringLiteral("全角文字を半角に変換しました。"));

  // Into the middle: the caret stays after what came in.
  message->setCursorPosition(2);
  // ぱ becomes two half-width characters, ﾊ and the mark ﾟ. The caret goes from 2 to 4, and the
  // byte position is 4 as well because half-width kana take one byte each.
  commit(message, QStringLiteral("ぱ"));
  EXPECT_EQ(message->text(), QStringLiteral("ﾃｽﾊﾟﾄ"));
  EXPECT_EQ(message->cursorPosition(), 4);
  EXPECT_EQ(Form().EditSel(res::kIdcMessage), (std::pair{4, 4}));
  EXPECT_EQ(StatusPane(*m_app->Frame(), 0)->text(),
            QStringLiteral("ひらがなを半角ｶﾀｶﾅに変換しました。"));

  // Full-width keys and lower case, key by key.
  auto keys = [](QLineEdit* edit, const QString& text) {
    // The key code is left unknown because the edit inserts the text that the event carries. One
    // event per character makes the conversion run on each of them, not once on the whole string.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, c, {});
  };
  // The caret still stands before the final ﾄ, so it has to move to the end or the letters would
  // go in before it.
  message->end(false);
  keys(message, QStringLiteral("ＯＫok"));
  EXPECT_EQ(message->text(), QStringLiteral("ﾃｽﾊﾟﾄOKOK"));
  // The mark ﾟ counts as a character of its own: five kana and four letters are 9 characters, at
  // two each 18.
  EXPECT_EQ(U8(Form().GetText(res::kIdcCounter)), "18/24");
  keys(number, QStringLiteral("０３１２"));
  EXPECT_EQ(number->text(), QStringLiteral("0312"));
  EXPECT_EQ(Form().GetText(res::kIdcNumber), "0312");
  EXPECT_TRUE(ControlWidget(Form(), res::kIdcSend)->isEnabled());
  Screenshot(*m_app->Frame(), "program_main_window_converted");
}

// The edit menu and its keys on the form's edits in the real window.
TEST_F(ProgramWindowsTest, TheEditMenuAndItsKeysWorkOnTheFocusedEdit) {
  using beepline::test::U8;
  window::FrameWindow& frame = *m_app->Frame();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard is shared by the whole process; text left there by another test would enable
  // Paste and spoil the first "0000".
  clipboard->clear();
  auto* message = qobject_cast<QLineEdit*>(ControlWidget(Form(), res::kIdcMessage));
  auto* number = qobject_cast<QLineEdit*>(ControlWidget(Form(), res::kIdcNumber));
  // A line edit selects its whole text when Tab brings the focus, but not for a mouse click. With
  // this reason the selection is only what the test makes itself.
  auto focus = [](QWidget* widget) {
    widget->setFocus(Qt::MouseFocusReason);
    return WaitFor([widget] { return QApplication::focusWidget() == widget; });
  };
  // The items as the popup shows them when it opens.
  auto items = [&] {
    // Gives one digit each for Undo, Cut, Copy and Paste, in that order, with 1 for enabled:
    // "1110" means all but Paste. The menu is really opened because the states are those shown at
    // opening; popup() returns at once, so no modal loop has to be ended. A command missing from
    // the menu adds no digit, and the comparison then fails on the length.
    QMenu* menu = FramePopup(frame, 1);
    menu->popup(FrameWidget(frame)->mapToGlobal(QPoint(0, 0)));
    std::string flags;
    for (const int command :
         {res::kCmdEditUndo, res::kCmdEditCut, res::kCmdEditCopy, res::kCmdEditPaste}) {
      for (QAction* action : menu->actions()) {
        if (action->data().toInt() == command) flags += action->isEnabled() ? '1' : '0';
      }
    }
    menu->hide();
    return flags;
  };

  ASSERT_TRUE(focus(message));
  EXPECT_EQ(items(), "0000");
  QTest::keyClicks(message, "abc");
  EXPECT_EQ(message->text(), QStringLiteral("ABC"));
  // There is typing to undo, but no selection to cut or copy, and the clipboard is still empty.
  EXPECT_EQ(items(), "1000");
  message->selectAll();
  EXPECT_EQ(items(), "1110");
  QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QStringLiteral("ABC"));

  ASSERT_TRUE(focus(number));
  // Undo belongs to the edit with the focus: nothing was typed in the number yet, so only Paste is
  // on, for the text copied from the message.
  EXPECT_EQ(items(), "0001");
  QTest::keyClick(number, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(number->text(), QStringLiteral("ABC"));
  EXPECT_EQ(Form().GetText(res::kIdcNumber), "ABC");
  EXPECT_TRUE(ControlWidget(Form(), res::kIdcSend)->isEnabled());  // the number rule ran
  QTest::keyClick(number, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(number->text(), QString());
  // Undo empties the number without a typed key, and the form has to notice that change as well
  // and disable sending.
  EXPECT_FALSE(ControlWidget(Form(), res::kIdcSend)->isEnabled());

  // The menu's own items: cut the message, paste it back twice.
  ASSERT_TRUE(focus(message));
  message->selectAll();
  // Opened as the user opens it, then the item chosen.
  auto choose = [&](int command) {
    // A disabled action ignores trigger(), so the menu is opened first to bring its states up to
    // date with the focus and the selection.
    QMenu* menu = FramePopup(frame, 1);
    menu->popup(FrameWidget(frame)->mapToGlobal(QPoint(0, 0)));
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == command) action->trigger();
    }
    menu->hide();
  };
  choose(res::kCmdEditCut);
  EXPECT_EQ(message->text(), QString());
  EXPECT_EQ(U8(Form().GetText(res::kIdcCounter)), "0/24");
  choose(res::kCmdEditPaste);
  // The first paste leaves the caret behind its text, so the second one appends. Six characters at
  // two each make the 12 checked below.
  choose(res::kCmdEditPaste);
  EXPECT_EQ(message->text(), QStringLiteral("ABCABC"));
  EXPECT_EQ(U8(Form().GetText(res::kIdcCounter)), "12/24");
  MenuScreenshot(frame, 1, "program_menu_edit_enabled");
}

TEST_F(ProgramWindowsTest, TheAboutBoxAnimatesAndClosesWithAClickOnOk) {
  bool sawAnimation = false;
  // Set up before the command, because ExecuteCommand does not return until the box is closed. The
  // callback runs from the box's own event loop.
  WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
            [&] {
              QWidget* box = QApplication::activeModalWidget();
              EXPECT_EQ(box->windowTitle(), QStringLiteral("Beepline のﾊﾞｰｼﾞｮﾝ情報"));
              WidgetScreenshot(*box, "program_about_box");
              // 500 ms later the second picture shows.
              const window::Window& about = *backend.ModalWindows().back();
              EXPECT_TRUE(ControlWidget(about, res::kIdcAboutPager0)->isVisible());
              // OK where the template puts it; the four pictures on top of each other.
              for (const window::ControlTemplate& control : res::kAboutTemplate.controls) {
                if (control.id == window::kIdOk) {
                  EXPECT_EQ(ControlGeometry(about, control.id), Pixels(control.rect, box->font()));
                } else if (control.kind == window::ControlKind::kIcon) {
                  EXPECT_EQ(ControlGeometry(about, control.id).topLeft(),
                            Pixels(control.rect, box->font()).topLeft());
                }
              }
              // A second wait instead of a pause inside this callback: the callback returns, and
              // the event loop is free to run the timer that changes the picture.
              WhenReady(
                  [&about] { return ControlWidget(about, res::kIdcAboutPager1)->isVisible(); },
                  [&, box] {
                    // box is captured by value because the outer callback, whose local it is, has
                    // returned by now. sawAnimation belongs to the test, which is still held in
                    // ExecuteCommand, so a reference to it is valid.
                    sawAnimation = true;
                    for (auto* button : box->findChildren<QPushButton*>()) {
                      if (button->text() == QStringLiteral("OK"))
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                  });
            });
  m_app->Frame()->ExecuteCommand(res::kCmdAppAbout);
  EXPECT_TRUE(sawAnimation);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ProgramWindowsTest, TheSendSequenceShowsItsStepAndCancelsWithAClick) {
  Form().UserSetText(res::kIdcNumber, "0312345678");
  Form().UserSetText(res::kIdcMessage, "ABC");
  bool cancelled = false;
  // Waits for the sequence's dialog while the click on the send button further down is still in
  // progress, and from there sets up the answer to the message box that follows.
  WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
            [&] {
              QWidget* dialog = QApplication::activeModalWidget();
              EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Beepline"));
              WidgetScreenshot(*dialog, "program_send_sequence");
              for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("ｷｬﾝｾﾙ")) {
                  QTest::mouseClick(button, Qt::LeftButton);
                  cancelled = true;
                }
              }
              // Then "送信をキャンセルしました。", answered with OK.
              WhenReady(
                  [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                  [] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    EXPECT_EQ(box->text(), QStringLiteral("送信をキャンセルしました。"));
                    WidgetScreenshot(*box, "program_send_cancelled");
                    box->accept();
                  });
            });
  QTest::mouseClick(qobject_cast<QAbstractButton*>(ControlWidget(Form(), res::kIdcSend)),
                    Qt::LeftButton);
  EXPECT_TRUE(cancelled);
  // A cancelled send must not leave a line waiting to be written to the log.
  EXPECT_TRUE(m_app->PendingLogLines().empty());
}

// Reserved sending switched on in the options and walked through with real
// clicks and keys: the reserve button appears, the time is typed, the caution
// ticked, the main window minimised and the waiting window alone at the
// screen's corner; cancelling it sends nothing and keeps the program
// minimised. (The send at the tick is the headless tests' part: the clock is
// real here and a tick takes 10 s.) The reserved time is twelve hours from
// now, so that no tick could ever start the send, whatever the clock reads.
TEST_F(ProgramWindowsTest, AReservationWalkedThroughWithRealClicksAndKeys) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // At 20:15 this gives (20 + 12) % 24 = 8, so 08:40. With the minute fixed at 40, the time is
  // between 11 hours 41 minutes and 12 hours 40 minutes away.
  const int hour = (local.tm_hour + 12) % 24;
  char typedHour[3];
  std::snprintf(typedHour, sizeof typedHour, "%02d", hour);
  const std::string shown = std::string(typedHour) + ":40";
  auto button = [](QWidget* dialog, const QString& text) -> QAbstractButton* {
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  };
  // Looked up at each call, since the innermost dialog changes as the steps go on. The list must
  // not be empty, which onTop checks before top is used.
  auto top = [this] { return backend.ModalWindows().back(); };
  // Makes a condition for WhenReady. The backend lists a dialog before running it, so its list
  // alone would answer too early; Qt must have an active modal widget too. id is copied because
  // the condition is called after onTop has returned.
  auto onTop = [this](int id) {
    return [this, id] {
      return QApplication::activeModalWidget() != nullptr && !backend.ModalWindows().empty() &&
             backend.ModalWindows().back()->Template().id == id;
    };
  };
  // This also takes the start-up command out of what Written() returns, so the empty string at the
  // end of the test means that nothing was sent after it.
  ASSERT_EQ(m_modem.Written(), "ATZ2\r\n");
  EXPECT_FALSE(ControlWidget(Form(), res::kIdcReserve)->isVisible());
  WhenReady(onTop(res::kIddOptions), [&] {
    QTest::mouseClick(ControlWidget(*top(), res::kIdcOptionReservation), Qt::LeftButton, {},
                      QPoint(6, 6));
    QTest::mouseClick(button(QApplication::activeModalWidget(), QStringLiteral("OK")),
                      Qt::LeftButton);
  });
  // The click returns when the options dialog is closed, so the next line already sees the reserve
  // button that the option brought up.
  QTest::mouseClick(ToolbarButton(*m_app->Frame(), res::kCmdOptions), Qt::LeftButton);
  ASSERT_TRUE(ControlWidget(Form(), res::kIdcReserve)->isVisible());

  Form().UserSetText(res::kIdcNumber, "0312345678");
  Form().UserSetText(res::kIdcMessage, "ABC");
  bool waited = false;
  // The keys go to the window once it has given the hour the focus with its
  // text selected, which a loaded machine may show a moment after the window.
  auto hourReady = [&] {
    // Checked first because top() needs a dialog in the list, and the cast below is right only
    // when that dialog is the one holding the hour edit.
    if (!onTop(res::kIddReserveSettings)()) return false;
    auto* edit = static_cast<QLineEdit*>(ControlWidget(*top(), res::kIdcReserveHour));
    return edit->hasFocus() && edit->selectedText() == edit->text();
  };
  WhenReady(hourReady, [&] {
    // The hour has the focus with its text selected; Tab selects the minute.
    auto* hourEdit = static_cast<QLineEdit*>(ControlWidget(*top(), res::kIdcReserveHour));
    auto* minute = static_cast<QLineEdit*>(ControlWidget(*top(), res::kIdcReserveMinute));
    QTest::keyClicks(hourEdit, QString::fromLatin1(typedHour));
    QTest::keyClick(hourEdit, Qt::Key_Tab);
    QTest::keyClicks(minute, QStringLiteral("40"));
    WidgetScreenshot(*QApplication::activeModalWidget(), "reserve_time_typed");
    QTest::keyClick(minute, Qt::Key_Return);
    // Each step sets up the next from inside its own callback. What they capture by reference are
    // locals of the test, which stay alive because the click that started it all has not returned
    // yet.
    WhenReady(onTop(res::kIddReserveCaution), [&] {
      QTest::mouseClick(ControlWidget(*top(), res::kIdcCautionNoMore), Qt::LeftButton, {},
                        QPoint(6, 6));
      QTest::mouseClick(button(QApplication::activeModalWidget(), QStringLiteral("OK")),
                        Qt::LeftButton);
      WhenReady(onTop(res::kIddReserveWait), [&] {
        QWidget* wait = QApplication::activeModalWidget();
        // Asked twice on purpose: the first line reads the layer's own state, the second the real
        // widget, and the two have to agree.
        EXPECT_TRUE(beepline::test::IsMinimized(*m_app->Frame()));
        EXPECT_TRUE(FrameWidget(*m_app->Frame())->isMinimized());
        EXPECT_EQ(beepline::test::U8(top()->GetText(res::kIdcReserveWaitTime)), shown);
        // It must be a top-level window of its own, or it would disappear along with the minimised
        // main window.
        EXPECT_TRUE(wait->isWindow());
        WidgetScreenshot(*wait, "reserve_waiting");
        waited = true;
        QTest::mouseClick(button(wait, QStringLiteral("ｷｬﾝｾﾙ")), Qt::LeftButton);
      });
    });
  });
  QTest::mouseClick(qobject_cast<QAbstractButton*>(ControlWidget(Form(), res::kIdcReserve)),
                    Qt::LeftButton);
  // Set only in the innermost callback, so this shows that all the dialogs came up, in order.
  EXPECT_TRUE(waited);
  // The typed time stays in the settings although the wait was cancelled.
  EXPECT_EQ(m_app->Settings().Hour, hour);
  EXPECT_EQ(m_app->Settings().Minuth, 40);
  EXPECT_EQ(m_app->Settings().DispMessage, 1);
  EXPECT_TRUE(beepline::test::IsMinimized(*m_app->Frame()));
  EXPECT_EQ(m_modem.Written(), "");
}

// ﾛｸﾞをｵｰﾌﾟﾝ with the default editor setting: the desktop's viewer gets the
// readable copy; when it finds no program, a real box names the log.
TEST_F(ProgramWindowsTest, TheLogOpensReadableOrABoxNamesIt) {
  // The readable copy is written below this directory, so it is pointed into the test's folder.
  // The test then knows the path, and the user's real runtime directory is left alone.
  beepline::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (m_folder / "run").string());
  fs::create_directories(m_folder / "run");
  // This line is only waiting in memory; it has to appear in the copy all the same when the log is
  // opened.
  m_app->PendingLogLines().push_back(
      beepline::test::Sj("24/03/05 14:07:09 ﾀﾅｶ  NTT   ｱｲｳ(*11##)\n"));
  {
    beepline::test::FakeOpener viewer(m_folder / "viewer", 0);
    m_app->Frame()->ExecuteCommand(res::kCmdOpenLog);
    EXPECT_EQ(viewer.Seen(), "1|" + (m_folder / "run/beepline/bell.log").string());
    EXPECT_TRUE(beepline::test::ReadFile(m_folder / "run/beepline/bell.log")
                    .ends_with("24/03/05 14:07:09 ﾀﾅｶ  NTT   ｱｲｳ(*11##)\r\n"));
    // The program watches the viewer it started, so the test waits for that to end before this
    // fake opener goes out of scope and another takes its place.
    ASSERT_TRUE(WaitFor([&] { return !Form().Viewers().Watching(); }));
  }
  beepline::test::FakeOpener nothing(m_folder / "nothing", beepline::test::kNoMethodAvailable);
  bool answered = false;
  WhenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&] {
              auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              EXPECT_EQ(box->windowTitle(), QStringLiteral("Beepline"));
              // The box names the log itself, bell.log in the test's folder, not the readable copy
              // under run/beepline.
              EXPECT_EQ(box->text(),
                        QStringLiteral("ログを表示できるプログラムが見つかりませんでした。\n") +
                            QString::fromStdString((m_folder / "bell.log").string()));
              WidgetScreenshot(*box, "program_no_log_viewer");
              for (auto* button : box->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("OK"))
                  QTest::mouseClick(button, Qt::LeftButton);
              }
              answered = true;
            });
  m_app->Frame()->ExecuteCommand(res::kCmdOpenLog);
  // The opener's answer can come after ExecuteCommand has returned, so the wait keeps the event
  // loop running until the box is answered and the watching is over. It also keeps answered alive
  // for the callback that sets it.
  EXPECT_TRUE(WaitFor([&] { return answered && !Form().Viewers().Watching(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace beepline::qt::test
