// The phone book editor and picker, the message confirmation and the saved
// message list as real windows: every control where its template puts it,
// the entries in columns of a fixed-pitch font with Japanese glyphs, and a
// real double-click and Esc. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "composer/message_confirm_dlg.h"
#include "composer/queue_list_dlg.h"
#include "composer/saved_list_dlg.h"
#include "gui/qt_test_support.h"
#include "phonebook/phone_book_dlg.h"
#include "phonebook/phone_book_picker_dlg.h"
#include "platform/qt/qt_text.h"
#include "resources/images/images.h"
#include "resources/phonebook_resources.h"
#include "resources/queue_list_resources.h"
#include "resources/saved_list_resources.h"
#include "resources/send_resources.h"
#include "send/window_line.h"
#include "shared/sjis.h"
#include "support/port_holder.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline::qt::test {
namespace {

using beepline::test::Sj;
using window::ControlKind;
using window::kIdCancel;
using window::kIdOk;

std::string Entry(std::string_view utf8Name, std::string_view number, std::string_view typeCode) {
  return sjis::PadRight(Sj(utf8Name), 20) + sjis::PadRight(number, 20) + std::string(typeCode);
}

// Three recipients as a user keeps them: NTT DoCoMo with the face group, Tele
// Message expanded, and a name in full-width characters.
const std::vector<std::string> kBook = {Entry("ﾔﾏﾀﾞ ﾀﾛｳ", "0312345678", "NTT3 "),
                                        Entry("Abe", "0471112222", "TELE2"),
                                        Entry("鈴木一郎", "09012345678", "NTT1 ")};

class DialogWindowsTest : public QtFixture {
 protected:
  void SetUp() override { res::RegisterImages(); }

  // Runs w modally; act gets its window once it is on the screen.
  int RunModal(window::Window& w, std::function<void(QWidget&)> act) {
    WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
              [&] {
                ExpectFirstFocus(w);
                act(*QApplication::activeModalWidget());
              });
    return w.DoModal();
  }

  static QListWidget* List(const window::Window& w, int id) {
    return qobject_cast<QListWidget*>(ControlWidget(w, id));
  }

  // A real double-click on row of a list box.
  static void DoubleClickRow(const window::Window& w, int id, int row) {
    QListWidget* list = List(w, id);
    ASSERT_NE(list, nullptr);
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  static void PressEsc(QWidget& top) { QTest::keyClick(&top, Qt::Key_Escape); }
};

TEST_F(DialogWindowsTest, ThePhoneBookEditorTakesAnEntryOutWithADoubleClickAndEscDropsIt) {
  CPhoneBookDlg editor(kBook);
  bool editing = false;
  const int result = RunModal(editor, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("電話帳の設定"));
    ExpectTemplateGeometry(top, res::kPhoneBookTemplate);
    // The entries in the fixed-pitch font, so that the columns line up.
    QListWidget* list = List(editor, res::kIdcBookEntries);
    EXPECT_EQ(QFontInfo(list->font()).family(), QStringLiteral("IPAGothic"));
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_EQ(metrics.horizontalAdvance(list->item(i)->text()),
                metrics.horizontalAdvance(QString(45, QLatin1Char('0'))))
          << list->item(i)->text().toStdString();
    }
    WidgetScreenshot(top, "phonebook_editor");

    DoubleClickRow(editor, res::kIdcBookEntries, 2);  // Abe, 鈴木一郎, ﾔﾏﾀﾞ ﾀﾛｳ
    auto* name = qobject_cast<QLineEdit*>(ControlWidget(editor, res::kIdcBookName));
    EXPECT_EQ(name->text(), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(ControlWidget(editor, res::kIdcBookStore)->isEnabled());
    EXPECT_TRUE(ControlWidget(editor, res::kIdcBookFace)->isVisible());
    editing = true;
    WidgetScreenshot(top, "phonebook_editor_editing");
    PressEsc(top);
  });
  EXPECT_TRUE(editing);
  EXPECT_EQ(result, kIdCancel);
  EXPECT_FALSE(editor.Stored());
}

TEST_F(DialogWindowsTest, ThePhoneBookEditorShowsTheTeleModeRadiosInPlaceOfTheGroups) {
  CPhoneBookDlg editor(kBook);
  RunModal(editor, [&](QWidget& top) {
    QTest::mouseClick(ControlWidget(editor, res::kIdcBookTele), Qt::LeftButton, {},
                      QPoint(6, ControlWidget(editor, res::kIdcBookTele)->height() / 2));
    EXPECT_TRUE(ControlWidget(editor, res::kIdcBookNormal)->isVisible());
    EXPECT_FALSE(ControlWidget(editor, res::kIdcBookBusiness)->isVisible());
    WidgetScreenshot(top, "phonebook_editor_tele");
    PressEsc(top);
  });
}

TEST_F(DialogWindowsTest, ThePickerTurnsItsBookAndADoubleClickPicks) {
  CPhoneBookPickerDlg picker(kBook);
  const int result = RunModal(picker, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("電話帳参照"));
    ExpectTemplateGeometry(top, res::kPhoneBookPickerTemplate);
    QListWidget* list = List(picker, res::kIdcPickerEntries);
    EXPECT_EQ(QFontInfo(list->font()).family(), QStringLiteral("IPAGothic"));
    // Sorted as the layer sorts them: Abe, 鈴木一郎 (97 E9), ﾔﾏﾀﾞ ﾀﾛｳ (D4).
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), ToQString(kBook[1]));
    EXPECT_EQ(list->item(1)->text(), ToQString(kBook[2]));
    EXPECT_EQ(list->item(2)->text(), ToQString(kBook[0]));
    // The first tick shows the open book alone, the next the closed one.
    ASSERT_TRUE(
        WaitFor([&] { return !ControlWidget(picker, res::kIdcPickerClosedBook)->isVisible(); }));
    EXPECT_TRUE(ControlWidget(picker, res::kIdcPickerOpenBook)->isVisible());
    WidgetScreenshot(top, "phonebook_picker_open");
    // The list has the focus, and still no row is selected.
    EXPECT_EQ(picker.GetCurSel(res::kIdcPickerEntries), -1);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    ASSERT_TRUE(
        WaitFor([&] { return !ControlWidget(picker, res::kIdcPickerOpenBook)->isVisible(); }));
    WidgetScreenshot(top, "phonebook_picker_closed");
    DoubleClickRow(picker, res::kIdcPickerEntries, 2);
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(picker.Picked(), kBook[0]);
}

TEST_F(DialogWindowsTest, ThePickerClosesWithEsc) {
  CPhoneBookPickerDlg picker(kBook);
  EXPECT_EQ(RunModal(picker, [](QWidget& top) { PressEsc(top); }), kIdCancel);
}

// A full book in the editor and the picker: their lists show whole rows,
// at the top and scrolled to the end. (The saved list's template says its
// height is not rounded.)
TEST_F(DialogWindowsTest, TheBooksListsShowWholeRows) {
  std::vector<std::string> book;
  for (int i = 0; i < 14; ++i) {
    book.push_back(Entry("ﾃｽﾄ " + std::to_string(10 + i), "03123456" + std::to_string(10 + i),
                         i % 2 ? "TELE2" : "NTT1 "));
  }
  auto expectWholeRows = [](QListWidget* list) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewport()->height() % list->sizeHintForRow(0), 0);
    for (int i = 0; i < list->count(); ++i) {
      const QRect row = list->visualItemRect(list->item(i));
      const QRect shown = row.intersected(list->viewport()->rect());
      EXPECT_TRUE(shown.isEmpty() || shown == row) << i;
    }
  };
  struct Row {
    const char* name;
    int list;
    const char* screenshot;
  };
  CPhoneBookDlg editor(book);
  CPhoneBookPickerDlg picker(book);
  for (const auto& [dialog, row] :
       {std::pair<window::Window*, Row>{&editor,
                                        {"editor", res::kIdcBookEntries, "phonebook_editor_full"}},
        std::pair<window::Window*, Row>{
            &picker, {"picker", res::kIdcPickerEntries, "phonebook_picker_full"}}}) {
    SCOPED_TRACE(row.name);
    RunModal(*dialog, [&, dialog = dialog, row = row](QWidget& top) {
      QListWidget* list = List(*dialog, row.list);
      expectWholeRows(list);
      WidgetScreenshot(top, row.screenshot);
      dialog->SetFocus(row.list);
      QTest::keyClick(list, Qt::Key_End);
      expectWholeRows(list);
      PressEsc(top);
    });
  }
}

// An entry with a byte that is no CP932 text (a hand-edited settings file)
// keeps its columns: the byte shows as one half-width mark, so the number
// and the type code stay where the bytes put them and nothing is cut off.
TEST_F(DialogWindowsTest, AByteThatIsNoTextKeepsTheBooksColumns) {
  const std::vector<std::string> book = {
      sjis::PadRight(Sj("ﾔﾏ") + "\x80" + Sj("ﾀﾞ"), 20) + sjis::PadRight("0312345678", 20) + "NTT1 ",
      Entry("鈴木一郎", "09012345678", "TELE2")};
  CPhoneBookPickerDlg picker(book);
  RunModal(picker, [&](QWidget& top) {
    QListWidget* list = List(picker, res::kIdcPickerEntries);
    ASSERT_EQ(list->count(), 2);
    // Widths to within a pixel of rounding; a column more is some 7 pixels.
    const QFontMetricsF metrics(list->font());
    auto columns = [&](int n) { return metrics.horizontalAdvance(QString(n, QLatin1Char('0'))); };
    const int textRoom =
        list->viewport()->width() -
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int i = 0; i < list->count(); ++i) {
      const QString text = list->item(i)->text();
      SCOPED_TRACE(text.toStdString());
      EXPECT_NEAR(metrics.horizontalAdvance(text), columns(45), 1.0);
      const QString name = text.left(text.indexOf(QLatin1Char('0')));
      EXPECT_NEAR(metrics.horizontalAdvance(name), columns(20), 1.0);
      EXPECT_LE(metrics.horizontalAdvance(text), textRoom);  // not elided
    }
    WidgetScreenshot(top, "phonebook_picker_bad_byte");
    PressEsc(top);
  });
}

TEST_F(DialogWindowsTest, KeysInTheListsSelectTheRowTheyReachAndOkTakesIt) {
  // The book sorted: Abe, 鈴木一郎, ﾔﾏﾀﾞ ﾀﾛｳ; the saved list: OKﾃﾞｽ, ｱﾘｶﾞﾄｳ, ｻｷﾆｲｸ.
  const std::vector<std::string> saved = {Sj("ｻｷﾆｲｸ"), Sj("OKﾃﾞｽ"), Sj("ｱﾘｶﾞﾄｳ")};
  enum class Dialog { kPicker, kEditor, kSavedList };
  struct Row {
    const char* name;
    Dialog dialog;
    std::vector<Qt::Key> keys;
    int expected;
    std::string chosen;  // what OK hands back (the editor hands back nothing)
  };
  const Row rows[] = {
      {"picker: Down picks the first entry", Dialog::kPicker, {Qt::Key_Down}, 0, kBook[1]},
      {"picker: Home picks the first entry", Dialog::kPicker, {Qt::Key_Home}, 0, kBook[1]},
      {"picker: End picks the last entry", Dialog::kPicker, {Qt::Key_End}, 2, kBook[0]},
      {"picker: Down twice", Dialog::kPicker, {Qt::Key_Down, Qt::Key_Down}, 1, kBook[2]},
      {"editor: Down selects the first entry", Dialog::kEditor, {Qt::Key_Down}, 0, ""},
      {"editor: Home", Dialog::kEditor, {Qt::Key_Home}, 0, ""},
      {"saved list: Down", Dialog::kSavedList, {Qt::Key_Down}, 0, Sj("OKﾃﾞｽ")},
      {"saved list: Home", Dialog::kSavedList, {Qt::Key_Home}, 0, Sj("OKﾃﾞｽ")},
      {"saved list: End", Dialog::kSavedList, {Qt::Key_End}, 2, Sj("ｻｷﾆｲｸ")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPhoneBookPickerDlg picker(kBook);
    CPhoneBookDlg editor(kBook);
    CSavedListDlg savedList(saved);
    window::Window* dialog = &picker;
    int list = res::kIdcPickerEntries;
    if (row.dialog == Dialog::kEditor) {
      dialog = &editor;
      list = res::kIdcBookEntries;
    } else if (row.dialog == Dialog::kSavedList) {
      dialog = &savedList;
      list = res::kIdcSavedMessages;
    }
    const int result = RunModal(*dialog, [&](QWidget& top) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
      dialog->SetFocus(list);
      ASSERT_EQ(QApplication::focusWidget(), List(*dialog, list));
      ASSERT_EQ(dialog->GetCurSel(list), -1);
      for (Qt::Key key : row.keys) QTest::keyClick(List(*dialog, list), key);
      EXPECT_EQ(dialog->GetCurSel(list), row.expected);
      if (row.dialog == Dialog::kEditor) {
        PressEsc(top);  // Enter would add what the fields hold
      } else {
        QTest::keyClick(List(*dialog, list), Qt::Key_Return);
      }
    });
    if (row.dialog == Dialog::kPicker) {
      EXPECT_EQ(result, kIdOk);
      EXPECT_EQ(picker.Picked(), row.chosen);
    } else if (row.dialog == Dialog::kSavedList) {
      EXPECT_EQ(result, kIdOk);
      EXPECT_EQ(savedList.m_strChosen, row.chosen);
    }
    if (!dialog->IsEnded() && dialog->IsCreated()) dialog->EndDialog(kIdCancel);
  }
}

TEST_F(DialogWindowsTest, TheConfirmationShowsMessageAndCodeAndEscIsCancel) {
  CMessageConfirmDlg confirm(Sj("ｱﾘｶﾞﾄｳ"), "*2*21254131595", 10);
  const int result = RunModal(confirm, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("メッセージ確認"));
    ExpectTemplateGeometry(top, res::kMessageConfirmTemplate);
    EXPECT_FALSE(ControlWidget(confirm, res::kIdcConfirmRegister)->isEnabled());
    WidgetScreenshot(top, "message_confirm");
    PressEsc(top);
  });
  EXPECT_EQ(result, kIdCancel);
}

TEST_F(DialogWindowsTest, TheSavedListPicksWithADoubleClickAndDropsWithEsc) {
  const std::vector<std::string> saved = {Sj("ｻｷﾆｲｸ"), Sj("OKﾃﾞｽ"), Sj("ｱﾘｶﾞﾄｳ")};
  CSavedListDlg list(saved);
  const int result = RunModal(list, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("メッセージ登録リスト"));
    ExpectTemplateGeometry(top, res::kSavedListTemplate);
    EXPECT_EQ(QFontInfo(List(list, res::kIdcSavedMessages)->font()).family(),
              QStringLiteral("IPAGothic"));
    WidgetScreenshot(top, "saved_list");
    DoubleClickRow(list, res::kIdcSavedMessages, 1);
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(list.m_strChosen, Sj("ｱﾘｶﾞﾄｳ"));
  EXPECT_EQ(list.SavedMessages(),
            (std::vector<std::string>{Sj("OKﾃﾞｽ"), Sj("ｱﾘｶﾞﾄｳ"), Sj("ｻｷﾆｲｸ")}));

  CSavedListDlg again(saved);
  EXPECT_EQ(RunModal(again, [](QWidget& top) { PressEsc(top); }), kIdCancel);
}

// The queue's list as a real window: its rows in the fixed-pitch font under
// the names of their columns, the arrow keys select a job and enable 取消,
// Esc closes it.
TEST_F(DialogWindowsTest, TheQueueListShowsItsJobsAndTheKeysSelectOne) {
  beepline::test::TempFolder folder{"queue-window"};
  queue::FolderJobStore store(folder / "queue");
  queue::Job job;
  job.created = queue::SystemClock().Now();
  job.number = "0312345678";
  job.message = Sj("ｶｲｷﾞ9ｼﾞ");
  job.codeString = "*2*2#";
  ASSERT_EQ(store.Add(job), queue::StoreResult::kOk);
  QueueView view(folder / "queue");
  struct Quiet final : queue::JobEndListener {
    void JobEnded(const queue::Job&) override {}
  } listener;
  CQueueListDlg list(view, listener);
  const int result = RunModal(list, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("送信待ちの一覧"));
    ExpectTemplateGeometry(top, res::kQueueListTemplate);
    QListWidget* rows = List(list, res::kIdcQueueJobs);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(QFontInfo(rows->font()).family(), QStringLiteral("IPAGothic"));
    ASSERT_EQ(rows->count(), 1);
    EXPECT_TRUE(rows->item(0)->text().startsWith(QStringLiteral("送信待ち   0312345678")));
    EXPECT_FALSE(ControlWidget(list, res::kIdcQueueCancel)->isEnabled());
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_TRUE(ControlWidget(list, res::kIdcQueueCancel)->isEnabled());
    EXPECT_FALSE(ControlWidget(list, res::kIdcQueueResend)->isEnabled());
    WidgetScreenshot(top, "queue_list");
    PressEsc(top);
  });
  EXPECT_EQ(result, kIdCancel);
}

// The window's turn at the port as a real window: while a Beepline sender
// has the line it says so, and Esc gives up the wait.
TEST_F(DialogWindowsTest, TheTurnAtThePortSaysAnotherPageIsOnTheLineAndEscGivesUp) {
  beepline::test::Pty modem;
  beepline::test::PortHolder onLine(modem.SlaveName(), "beepline-send");
  ASSERT_TRUE(onLine.Holding());
  AppSettings settings;
  std::int16_t hangUpWait = 0;
  struct Quiet final : LineReporter {
    void ReportLineProblem(LineProblem) override {}
    void ReportLineDetail(const std::string&) override {}
  } reporter;
  CommLine line(settings, hangUpWait, reporter, modem.PortsWithPtyAt(0));
  line.SetQuietWhileSenderHolds(true);
  CLineTurnDlg turn(line, nullptr);
  const int result = RunModal(turn, [&](QWidget& top) {
    EXPECT_EQ(top.windowTitle(), QStringLiteral("Beepline"));
    ExpectTemplateGeometry(top, res::kLineTurnTemplate);
    EXPECT_EQ(turn.GetText(res::kIdcLineTurnStatus), Sj("他のﾍﾟｰｼﾞを送信中"));
    WidgetScreenshot(top, "line_turn");
    PressEsc(top);
  });
  EXPECT_EQ(result, kIdCancel);
  EXPECT_FALSE(line.IsOpen());
}

}  // namespace
}  // namespace beepline::qt::test
