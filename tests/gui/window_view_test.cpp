// Dialogs of the layer in real widgets: where the controls sit, what the
// user's mouse and keys reach, and the program's state on the screen
// without echoes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gui/probe_window.h"
#include "gui/qt_test_support.h"
#include "platform/window/images.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline::qt::test {
namespace {

using beepline::test::Sj;
using beepline::test::U8;
using window::Align;
using window::ControlKind;
using window::ControlTemplate;
using window::DialogTemplate;
using window::kIdCancel;
using window::kIdOk;

enum : int {
  kGreyFrame = 10,
  kLabelLeft = 11,
  kLabelCentre = 12,
  kLabelRight = 13,
  kRule = 14,
  kGroupBox = 15,
  kIcon = 16,
  kMissingIcon = 17,
  kOddLabel = 18,
  kEdit = 20,
  kGo = 21,
  kRadioA = 22,
  kRadioB = 23,
  kCheck = 24,
  kCombo = 25,
  kList = 26,
};

constexpr std::array<int, 2> kRadioGroup = {kRadioA, kRadioB};

constexpr int kTestImage = 9001;
constexpr int kUnregisteredImage = 9002;

// A 16 x 16 picture in two colours.
// clang-format off
const char* const kTestXpm[] = {
    "16 16 2 1",
    ". c #C0C0C0",
    "K c #000000",
    "KKKKKKKKKKKKKKKK",
    "K..............K",
    "K..KKKKKKKKKK..K",
    "K..K........K..K",
    "K..K..KKKK..K..K",
    "K..K..K..K..K..K",
    "K..K..K..K..K..K",
    "K..K..KKKK..K..K",
    "K..K........K..K",
    "K..KKKKKKKKKK..K",
    "K..............K",
    "K..............K",
    "K...KK....KK...K",
    "K..............K",
    "K..............K",
    "KKKKKKKKKKKKKKKK",
};
// clang-format on

// One control of every kind. Positions are multiples of 4 across and 8
// down, so that their pixels need no rounding; kOddLabel is the exception.
// clang-format off
constexpr ControlTemplate kControls[] = {
  {kGreyFrame,   ControlKind::kGreyFrame, "",        {4, 8, 96, 40}},
  {kLabelLeft,   ControlKind::kStatic,    "&Name",   {8, 8, 40, 8}},
  {kLabelCentre, ControlKind::kStatic,    "A && B",  {8, 16, 40, 8}, window::kNone, Align::kCenter},
  {kLabelRight,  ControlKind::kStatic,    "右寄せ",  {8, 24, 40, 8}, window::kNone, Align::kRight},
  {kRule,        ControlKind::kHorizontalRule, "",   {8, 40, 88, 1}},
  {kGroupBox,    ControlKind::kGroupBox,  "グループ", {104, 8, 48, 40}},
  {kIcon,        ControlKind::kIcon,      "",        {112, 16, 20, 16}, window::kNone, Align::kLeft, kTestImage},
  {kMissingIcon, ControlKind::kIcon,      "",        {136, 16, 12, 16}, window::kNone, Align::kLeft, kUnregisteredImage},
  {kEdit,        ControlKind::kEdit,      "",        {8, 48, 80, 16}, window::kTabStop | window::kBorder | window::kGroup},
  {kGo,          ControlKind::kPushButton, "&Go",    {92, 48, 40, 16}, window::kTabStop},
  {kRadioA,      ControlKind::kAutoRadio, "A1",      {8, 72, 40, 8}, window::kGroup | window::kTabStop},
  {kRadioB,      ControlKind::kAutoRadio, "A2",      {52, 72, 40, 8}},
  {kCheck,       ControlKind::kAutoCheck, "C",       {96, 72, 40, 8}, window::kGroup | window::kTabStop},
  {kCombo,       ControlKind::kComboList, "",        {8, 88, 80, 64}, window::kGroup | window::kTabStop},
  {kList,        ControlKind::kListBox,   "",        {92, 88, 60, 40}, window::kTabStop},
  {kIdOk,        ControlKind::kPushButton, "OK",     {160, 8, 36, 16}, window::kGroup | window::kTabStop | window::kDefault},
  {kIdCancel,    ControlKind::kPushButton, "ｷｬﾝｾﾙ",  {160, 32, 36, 16}, window::kTabStop},
  {kOddLabel,    ControlKind::kStatic,    "odd",     {5, 137, 33, 9}, window::kGroup},
};
// clang-format on

constexpr DialogTemplate kAllKinds{
    700, window::WindowKind::kDialog, "部品の全種類", 200, 160, "System", 10, kControls};

class WindowViewTest : public QtFixture {
 protected:
  WindowViewTest() { window::RegisterImage(kTestImage, kTestXpm); }
};

// The dialog base units, measured here the way the original system did.
struct Units {
  int x;
  int y;
};
Units MeasureUnits() {
  QFont font(QStringLiteral("IPAGothic"));
  font.setPointSize(10);
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(alphabet / 26 + 1) / 2, metrics.height()};
}

// Where the indicator of a radio or check box is: a click there always hits.
QPoint Indicator(QWidget* button) { return {6, button->height() / 2}; }

TEST_F(WindowViewTest, ControlsSitWhereTheDialogUnitsPutThem) {
  Probe probe(kAllKinds);
  RunModalWith(probe, [&](window::Window& w) {
    QWidget* top = WindowWidget(w);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(top->isWindow());
    EXPECT_EQ(top->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(top->windowTitle(), QStringLiteral("部品の全種類"));
    EXPECT_FALSE(top->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(top->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(top->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(QFontInfo(top->font()).family(), QStringLiteral("IPAGothic"));

    const Units u = MeasureUnits();
    ASSERT_GT(u.x, 0);
    EXPECT_EQ(top->size(), QSize(200 / 4 * u.x, 160 / 8 * u.y));

    struct Row {
      int id;
      const char* widgetClass;
      QRect expected;  // in pixels
    };
    auto at = [&](int x, int y, int width, int height) {
      return QRect(x / 4 * u.x, y / 8 * u.y, width / 4 * u.x, height / 8 * u.y);
    };
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(w, kCombo));
    ASSERT_NE(combo, nullptr);
    const int closedCombo = combo->sizeHint().height();
    const Row rows[] = {
        {kGreyFrame, "QFrame", at(4, 8, 96, 40)},
        {kLabelLeft, "QLabel", at(8, 8, 40, 8)},
        {kLabelCentre, "QLabel", at(8, 16, 40, 8)},
        {kLabelRight, "QLabel", at(8, 24, 40, 8)},
        // One pixel high, whatever the template says.
        {kRule, "QWidget", QRect(8 / 4 * u.x, 40 / 8 * u.y, 88 / 4 * u.x, 1)},
        {kGroupBox, "QGroupBox", at(104, 8, 48, 40)},
        // An icon keeps the size of its picture.
        {kIcon, "QLabel", QRect(112 / 4 * u.x, 16 / 8 * u.y, 16, 16)},
        {kMissingIcon, "QLabel", at(136, 16, 12, 16)},
        {kEdit, "QLineEdit", at(8, 48, 80, 16)},
        {kGo, "QPushButton", at(92, 48, 40, 16)},
        {kRadioA, "QRadioButton", at(8, 72, 40, 8)},
        {kRadioB, "QRadioButton", at(52, 72, 40, 8)},
        {kCheck, "QCheckBox", at(96, 72, 40, 8)},
        // The template height is the dropped list's; the closed box is the font's.
        {kCombo, "QComboBox", QRect(8 / 4 * u.x, 88 / 8 * u.y, 80 / 4 * u.x, closedCombo)},
        // Whole rows, as high as the font: 4 of them and the frame.
        {kList, "QListWidget",
         QRect(92 / 4 * u.x, 88 / 8 * u.y, 60 / 4 * u.x,
               ListHeight(*ControlWidget(w, kList), 40 / 8 * u.y, window::kNone))},
        {kIdOk, "QPushButton", at(160, 8, 36, 16)},
        {kIdCancel, "QPushButton", at(160, 32, 36, 16)},
        // Each value scaled on its own and rounded to the nearest pixel.
        {kOddLabel, "QLabel",
         QRect(static_cast<int>(std::lround(5 * u.x / 4.0)),
               static_cast<int>(std::lround(137 * u.y / 8.0)),
               static_cast<int>(std::lround(33 * u.x / 4.0)),
               static_cast<int>(std::lround(9 * u.y / 8.0)))},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.id);
      QWidget* widget = ControlWidget(w, row.id);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->parentWidget(), top);
      EXPECT_TRUE(widget->inherits(row.widgetClass)) << widget->metaObject()->className();
      EXPECT_EQ(ControlGeometry(w, row.id), row.expected);
    }

    // The dropped list of the combo box is as high as the template says.
    EXPECT_EQ(combo->maxVisibleItems(),
              (64 / 8 * u.y - closedCombo) / QFontMetrics(top->font()).height());
    EXPECT_FALSE(combo->isEditable());
    EXPECT_FALSE(qobject_cast<QLabel*>(ControlWidget(w, kIcon))->pixmap().isNull());
    EXPECT_TRUE(qobject_cast<QLabel*>(ControlWidget(w, kMissingIcon))->pixmap().isNull());
    EXPECT_TRUE(qobject_cast<QPushButton*>(ControlWidget(w, kIdOk))->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(ControlWidget(w, kGo))->isDefault());
    EXPECT_EQ(qobject_cast<QLabel*>(ControlWidget(w, kLabelCentre))->text(),
              QStringLiteral("A && B"));
    EXPECT_EQ(qobject_cast<QGroupBox*>(ControlWidget(w, kGroupBox))->title(),
              QStringLiteral("グループ"));

    // Tab stops take the focus by Tab and click, the others by click only,
    // labels never.
    EXPECT_EQ(ControlWidget(w, kEdit)->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(ControlWidget(w, kRadioB)->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(ControlWidget(w, kLabelLeft)->focusPolicy(), Qt::NoFocus);

    Screenshot(w, "gui_all_kinds");
    w.EndDialog(kIdOk);
  });
}

// Two lists of the same height in dialog units, one that shows whole rows
// (the rule) and one whose template says its height is not rounded.
enum : int { kWholeRows = 30, kLoose = 31 };
// clang-format off
constexpr ControlTemplate kListControls[] = {
  {kWholeRows, ControlKind::kListBox, "", {8, 8, 80, 68}, window::kTabStop | window::kBorder},
  {kLoose,     ControlKind::kListBox, "", {96, 8, 80, 68}, window::kTabStop | window::kBorder | window::kNoIntegralHeight},
};
// clang-format on
constexpr DialogTemplate kTwoLists{
    701, window::WindowKind::kDialog, "二つのリスト", 184, 84, "System", 10, kListControls};

TEST_F(WindowViewTest, ListsShowWholeRowsUnlessTheirTemplateSaysNot) {
  Probe probe(kTwoLists);
  probe.onInit = [](Probe& p) {
    for (int i = 0; i < 20; ++i) {
      p.AddString(kWholeRows, Sj("ｴﾝﾄﾘ ") + std::to_string(i));
      p.AddString(kLoose, Sj("ｴﾝﾄﾘ ") + std::to_string(i));
    }
  };
  RunModalWith(probe, [&](window::Window& w) {
    const Units u = MeasureUnits();
    // 68 dialog units are 8.5 rows of the font: the template asks for a sliver.
    const int asked = static_cast<int>(std::lround(68 * u.y / 8.0));
    auto* whole = qobject_cast<QListWidget*>(ControlWidget(w, kWholeRows));
    auto* loose = qobject_cast<QListWidget*>(ControlWidget(w, kLoose));
    const int frame = 2 * whole->frameWidth();
    ASSERT_NE((asked - frame) % u.y, 0);

    EXPECT_EQ(whole->sizeHintForRow(0), u.y);
    EXPECT_EQ(whole->viewport()->height() % u.y, 0);
    EXPECT_EQ(whole->height(), frame + (asked - frame) / u.y * u.y);
    EXPECT_EQ(whole->pos(), QPoint(8 / 4 * u.x, 8 / 8 * u.y));
    // Every row shows whole or not at all.
    for (int i = 0; i < whole->count(); ++i) {
      const QRect row = whole->visualItemRect(whole->item(i));
      const QRect shown = row.intersected(whole->viewport()->rect());
      EXPECT_TRUE(shown.isEmpty() || shown == row) << i;
    }
    // Down the list with the keys, the last row still shows whole.
    w.SetFocus(kWholeRows);
    QTest::keyClick(whole, Qt::Key_End);
    const QRect last = whole->visualItemRect(whole->item(whole->count() - 1));
    EXPECT_EQ(last.bottom(), whole->viewport()->rect().bottom());

    EXPECT_EQ(loose->height(), asked);
    EXPECT_EQ(loose->sizeHintForRow(0), u.y);
    Screenshot(w, "gui_two_lists");
    w.EndDialog(kIdOk);
  });
}

TEST_F(WindowViewTest, MouseClicksReachTheHandlersAndTheRadioGroup) {
  Probe probe(kAllKinds);
  auto radio = [&](int id) { return qobject_cast<QRadioButton*>(ControlWidget(probe, id)); };
  const int result = RunModalWith(probe, [&](window::Window& w) {
    // A group may start with nothing checked.
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), 0);
    EXPECT_FALSE(radio(kRadioA)->isChecked() || radio(kRadioB)->isChecked());

    QTest::mouseClick(ControlWidget(w, kGo), Qt::LeftButton);
    QTest::mouseClick(radio(kRadioB), Qt::LeftButton, {}, Indicator(radio(kRadioB)));
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), kRadioB);
    EXPECT_TRUE(radio(kRadioB)->isChecked());

    // Qt would uncheck a non-exclusive radio clicked again; the layer keeps it.
    QTest::mouseClick(radio(kRadioB), Qt::LeftButton, {}, Indicator(radio(kRadioB)));
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), kRadioB);
    EXPECT_TRUE(radio(kRadioB)->isChecked());

    QTest::mouseClick(radio(kRadioA), Qt::LeftButton, {}, Indicator(radio(kRadioA)));
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), kRadioA);
    EXPECT_TRUE(radio(kRadioA)->isChecked());
    EXPECT_FALSE(radio(kRadioB)->isChecked());

    auto* check = qobject_cast<QCheckBox*>(ControlWidget(w, kCheck));
    QTest::mouseClick(check, Qt::LeftButton, {}, Indicator(check));
    EXPECT_EQ(w.GetCheck(kCheck), 1);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(w.Focus(), kCheck);

    // A disabled button takes no click.
    w.Enable(kGo, false);
    EXPECT_FALSE(ControlWidget(w, kGo)->isEnabled());
    QTest::mouseClick(ControlWidget(w, kGo), Qt::LeftButton);

    QTest::mouseClick(ControlWidget(w, kIdOk), Qt::LeftButton);
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(probe.events, (std::vector<std::string>{"command 21", "command 23", "command 23",
                                                    "command 22", "command 24", "ok"}));
  // The widgets are gone from the screen with the window.
  EXPECT_EQ(WindowWidget(probe), nullptr);
}

TEST_F(WindowViewTest, TabFollowsTheTemplateOrderAndTheLayerKnowsTheFocus) {
  Probe probe(kAllKinds);
  std::vector<int> focus;
  RunModalWith(probe, [&](window::Window& w) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(WindowWidget(w)));
    // The first tab stop has the focus when the dialog opens.
    focus.push_back(w.Focus());
    EXPECT_EQ(QApplication::focusWidget(), ControlWidget(w, kEdit));
    for (int i = 0; i < 7; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      focus.push_back(w.Focus());
    }
    // A click moves it too, to a control without a tab stop as well.
    QTest::mouseClick(ControlWidget(w, kRadioB), Qt::LeftButton, {},
                      Indicator(ControlWidget(w, kRadioB)));
    focus.push_back(w.Focus());
    w.EndDialog(kIdOk);
  });
  // Radio A2 has no tab stop: Tab passes it by; after Cancel it comes round.
  EXPECT_EQ(focus, (std::vector<int>{kEdit, kGo, kRadioA, kCheck, kCombo, kList, kIdOk, kIdCancel,
                                     kRadioB}));
}

TEST_F(WindowViewTest, ArrowKeysMoveThroughARadioGroupAndClick) {
  Probe probe(kAllKinds);
  RunModalWith(probe, [&](window::Window& w) {
    w.SetFocus(kRadioA);
    QTest::keyClick(ControlWidget(w, kRadioA), Qt::Key_Down);
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), kRadioB);
    EXPECT_EQ(w.Focus(), kRadioB);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(ControlWidget(w, kRadioB))->isChecked());
    // The group ends at the check box: Down from the last radio wraps round.
    QTest::keyClick(ControlWidget(w, kRadioB), Qt::Key_Down);
    EXPECT_EQ(beepline::test::CheckedRadio(w, kRadioGroup), kRadioA);
    EXPECT_EQ(w.GetCheck(kCheck), 0);
    w.EndDialog(kIdOk);
  });
  EXPECT_EQ(probe.events, (std::vector<std::string>{"command 23", "command 22"}));
}

TEST_F(WindowViewTest, TypingReachesOnChangeAsCp932) {
  enum class How { kKeys, kInputMethod };
  struct Row {
    const char* name;
    How how;
    const char* typed;  // one character per key or commit
    std::vector<std::string> changes;
    const char* shown;  // what the edit shows afterwards
  };
  const Row rows[] = {
      {"ascii keys", How::kKeys, "AB", {"A", "AB"}, "AB"},
      {"half-width kana keys", How::kKeys, "ｱｲ", {"ｱ", "ｱｲ"}, "ｱｲ"},
      {"backslash and tilde keep their bytes", How::kKeys, "\\~", {"\\", "\\~"}, "\\~"},
      {"kanji from the input method", How::kInputMethod, "漢字", {"漢", "漢字"}, "漢字"},
      {"what CP932 lacks shows as geta", How::kInputMethod, "A한", {"A", "A〓"}, "A〓"},
      {"emoji", How::kInputMethod, "😀", {"〓"}, "〓"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Probe probe(kAllKinds);
    RunModalWith(probe, [&](window::Window& w) {
      auto* edit = qobject_cast<QLineEdit*>(ControlWidget(w, kEdit));
      const QString typed = QString::fromUtf8(row.typed);
      for (qsizetype i = 0; i < typed.size(); ++i) {
        const qsizetype n = typed.at(i).isHighSurrogate() ? 2 : 1;
        const QString character = typed.mid(i, n);
        i += n - 1;
        if (row.how == How::kKeys) {
          QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, character, Qt::NoModifier);
        } else {
          QInputMethodEvent commit;
          commit.setCommitString(character);
          QCoreApplication::sendEvent(edit, &commit);
        }
      }
      EXPECT_EQ(edit->text(), QString::fromUtf8(row.shown));
      // The caret stays at the end, in bytes.
      const auto size = static_cast<int>(w.GetText(kEdit).size());
      EXPECT_EQ(w.EditSel(kEdit), std::make_pair(size, size));
      w.EndDialog(kIdOk);
    });
    std::vector<std::string> expected;
    for (const std::string& text : row.changes) expected.push_back("change 20 " + text);
    EXPECT_EQ(probe.events, expected);
  }
}

TEST_F(WindowViewTest, TheProgramsStateShowsWithoutEchoes) {
  Probe probe(kAllKinds);
  probe.onInit = [](Probe& p) {
    p.AddString(kList, Sj("ｲﾁ"));
    p.AddString(kList, Sj("ﾆ"));
    p.AddString(kList, Sj("ｻﾝ"));
    p.AddString(kCombo, Sj("ｺﾞｳ"));
    p.AddString(kCombo, Sj("ﾛｸ"));
  };
  RunModalWith(probe, [&](window::Window& w) {
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(w, kEdit));
    auto* list = qobject_cast<QListWidget*>(ControlWidget(w, kList));
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(w, kCombo));

    w.SetText(kEdit, Sj("ｱ漢ｲ"));
    EXPECT_EQ(edit->text(), QStringLiteral("ｱ漢ｲ"));
    w.SetEditSel(kEdit, 1, 3);  // the kanji, in bytes
    EXPECT_EQ(edit->selectionStart(), 1);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("漢"));
    // The user's own selection comes back as bytes.
    edit->setSelection(2, 1);
    EXPECT_EQ(w.EditSel(kEdit), std::make_pair(3, 4));

    w.SetText(kLabelLeft, Sj("新しい&Label"));
    EXPECT_EQ(qobject_cast<QLabel*>(ControlWidget(w, kLabelLeft))->text(),
              QStringLiteral("新しい&Label"));
    w.SetText(kGo, Sj("ｽﾀｰﾄ"));
    EXPECT_EQ(qobject_cast<QPushButton*>(ControlWidget(w, kGo))->text(), QStringLiteral("ｽﾀｰﾄ"));
    w.SetCheck(kCheck, 1);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(ControlWidget(w, kCheck))->isChecked());
    window::CheckRadioAt(w, kRadioGroup, 1);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(ControlWidget(w, kRadioB))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(ControlWidget(w, kRadioA))->isChecked());

    w.Show(kGo, false);
    EXPECT_TRUE(ControlWidget(w, kGo)->isHidden());
    w.Show(kGo, true);
    EXPECT_FALSE(ControlWidget(w, kGo)->isHidden());
    w.Enable(kEdit, false);
    EXPECT_FALSE(edit->isEnabled());

    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("ｻﾝ"));
    w.SetCurSel(kList, 1);
    EXPECT_EQ(list->currentRow(), 1);
    w.InsertString(kList, 0, Sj("ｾﾞﾛ"));  // the selection moves with its row
    EXPECT_EQ(list->currentRow(), 2);
    w.DeleteString(kList, 2);
    EXPECT_EQ(list->count(), 3);
    EXPECT_TRUE(list->selectedItems().isEmpty());

    ASSERT_EQ(combo->count(), 2);
    w.SetCurSel(kCombo, 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ﾛｸ"));
    w.ResetContent(kCombo);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
    w.EndDialog(kIdOk);
  });
  // SetText on the edit raised its one change; nothing else came back.
  EXPECT_EQ(probe.events, (std::vector<std::string>{"change 20 ｱ漢ｲ"}));
}

TEST_F(WindowViewTest, ListAndComboRowsChosenByTheUser) {
  Probe probe(kAllKinds);
  probe.onInit = [](Probe& p) {
    for (const char* row : {"ｲﾁ", "ﾆ", "ｻﾝ"}) {
      p.AddString(kList, Sj(row));
      p.AddString(kCombo, Sj(row));
    }
    p.SetCurSel(kCombo, 0);
  };
  RunModalWith(probe, [&](window::Window& w) {
    auto* list = qobject_cast<QListWidget*>(ControlWidget(w, kList));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(w.GetCurSel(kList), 1);
    // A real double-click: a click, then the second press that the window
    // system reports as a double-click.
    const QPoint third = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(w.GetCurSel(kList), 2);

    QTest::keyClick(ControlWidget(w, kCombo), Qt::Key_Down);
    EXPECT_EQ(w.GetCurSel(kCombo), 1);
    EXPECT_EQ(U8(w.GetText(kCombo)), "ﾆ");
    w.EndDialog(kIdOk);
  });
  EXPECT_EQ(probe.events, (std::vector<std::string>{"select 26 1", "select 26 2", "select 26 2",
                                                    "dblclk 26 2", "select 25 1"}));
}

TEST_F(WindowViewTest, KeysInAListSelectTheRowTheyMoveTo) {
  // As the dialog manager did: the row a key moves to is selected, and
  // from no selection Down selects the first row, wherever the focus mark
  // is; Home and End always reach the first and the last row.
  constexpr int kRows = 12;
  constexpr int kLast = kRows - 1;
  struct Row {
    const char* name;
    int selected;   // before the keys; -1 for none
    int focusMark;  // the list's current row before the keys
    std::vector<Qt::Key> keys;
    int expected;  // plus pageSteps times a page less one row
    int pageSteps;
    int changes;  // how many keys changed the selection
  };
  const Row rows[] = {
      {"Down from no selection selects the first row", -1, 0, {Qt::Key_Down}, 0, 0, 1},
      {"whatever row carries the focus mark", -1, 5, {Qt::Key_Down}, 0, 0, 1},
      {"Up from no selection too", -1, 5, {Qt::Key_Up}, 0, 0, 1},
      {"Home with the mark on the first row", -1, 0, {Qt::Key_Home}, 0, 0, 1},
      {"End from no selection", -1, 0, {Qt::Key_End}, kLast, 0, 1},
      {"PageDown from no selection", -1, 0, {Qt::Key_PageDown}, 0, 0, 1},
      {"Down twice", -1, 0, {Qt::Key_Down, Qt::Key_Down}, 1, 0, 2},
      {"Down from a row", 2, 2, {Qt::Key_Down}, 3, 0, 1},
      {"Up from a row", 2, 2, {Qt::Key_Up}, 1, 0, 1},
      {"Down on the last row stays", kLast, kLast, {Qt::Key_Down}, kLast, 0, 0},
      {"Up on the first row stays", 0, 0, {Qt::Key_Up}, 0, 0, 0},
      {"Home from a row", 3, 3, {Qt::Key_Home}, 0, 0, 1},
      {"End from a row", 1, 1, {Qt::Key_End}, kLast, 0, 1},
      {"PageDown from the first row", 0, 0, {Qt::Key_PageDown}, 0, 1, 1},
      {"PageUp from the last row", kLast, kLast, {Qt::Key_PageUp}, kLast, -1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Probe probe(kAllKinds);
    probe.onInit = [&](Probe& p) {
      for (int i = 0; i < kRows; ++i) p.AddString(kList, "row " + std::to_string(i));
      p.SetCurSel(kList, row.selected);
    };
    int expected = row.expected;
    auto play = [&](window::Window& w) {
      auto* list = qobject_cast<QListWidget*>(ControlWidget(w, kList));
      ASSERT_TRUE(QTest::qWaitForWindowActive(WindowWidget(w)));
      w.SetFocus(kList);
      ASSERT_EQ(QApplication::focusWidget(), list);
      list->selectionModel()->setCurrentIndex(list->model()->index(row.focusMark, 0),
                                              QItemSelectionModel::NoUpdate);
      ASSERT_EQ(w.GetCurSel(kList), row.selected);
      // A page is the rows the list shows whole.
      const int page = list->viewport()->height() / list->sizeHintForRow(0);
      ASSERT_GT(page, 1);
      expected += row.pageSteps * (page - 1);
      probe.events.clear();
      for (Qt::Key key : row.keys) QTest::keyClick(list, key);
      EXPECT_EQ(w.GetCurSel(kList), expected);
      // What the layer selected is what the list shows, scrolled into view.
      ASSERT_EQ(list->selectedItems().size(), 1);
      EXPECT_EQ(list->row(list->selectedItems().front()), expected);
      EXPECT_EQ(list->currentRow(), expected);
      EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(expected))));
    };
    RunModalWith(probe, [&](window::Window& w) {
      play(w);
      w.EndDialog(kIdOk);
    });
    ASSERT_EQ(probe.events.size(), static_cast<std::size_t>(row.changes));
    if (row.changes > 0) {
      EXPECT_EQ(probe.events.back(), "select 26 " + std::to_string(expected));
    }
  }
}

TEST_F(WindowViewTest, EnterAndEscapeAreTheLayers) {
  struct Row {
    const char* name;
    int focus;
    std::function<void(window::Window&)> act;
    int result;
    std::vector<std::string> events;
  };
  auto key = [](int id, Qt::Key k) {
    return [id, k](window::Window& w) { QTest::keyClick(ControlWidget(w, id), k); };
  };
  const Row rows[] = {
      {"Enter in an edit is the default button", kEdit, key(kEdit, Qt::Key_Return), kIdOk, {"ok"}},
      {"keypad Enter too", kList, key(kList, Qt::Key_Enter), kIdOk, {"ok"}},
      {"Enter on a focused button clicks that button",
       kGo,
       key(kGo, Qt::Key_Return),
       -2,
       {"command 21"}},
      {"Esc cancels", kEdit, key(kEdit, Qt::Key_Escape), kIdCancel, {"cancel"}},
      {"the close box is Esc",
       kEdit,
       [](window::Window& w) { WindowWidget(w)->close(); },
       kIdCancel,
       {"cancel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Probe probe(kAllKinds);
    const int result = RunModalWith(probe, [&](window::Window& w) {
      w.SetFocus(row.focus);
      row.act(w);
      if (!w.IsEnded()) w.EndDialog(-2);
    });
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(probe.events, row.events);
  }
}

// Undo, cut, copy and paste keys reach the layer in a dialog's edit; the
// widget never acts on them by itself.
TEST_F(WindowViewTest, TheEditKeysAreTheLayersInADialog) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(clipboard, nullptr);
  Probe probe(kAllKinds);
  RunModalWith(probe, [&](window::Window& w) {
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(w, kEdit));
    auto key = [edit](Qt::Key k, Qt::KeyboardModifiers modifiers) {
      QTest::keyClick(edit, k, modifiers);
    };
    w.SetText(kEdit, Sj("ｱ漢ｲ"));
    edit->setSelection(1, 1);  // the kanji
    ASSERT_EQ(w.EditSel(kEdit), std::make_pair(1, 3));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("漢"));
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲ");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲ"));
    edit->setCursorPosition(2);
    key(Qt::Key_Insert, Qt::ShiftModifier);  // paste
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲ漢");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲ漢"));
    EXPECT_EQ(edit->cursorPosition(), 3);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲ");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲ"));
    // No redo of the widget's own.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲ"));

    // The first line of the clipboard, cut at the limit without splitting
    // a character: 5 bytes leave room for "ﾃﾞﾝ" after "ｱｲ", not for "漢".
    w.LimitText(kEdit, 5);
    clipboard->setText(QStringLiteral("ﾃﾞﾝﾜ\nsecond line"));
    edit->setCursorPosition(2);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲﾃﾞﾝ");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲﾃﾞﾝ"));
    clipboard->setText(QStringLiteral("漢"));
    w.SetText(kEdit, Sj("ｱｲﾃﾞ"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲﾃﾞ");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲﾃﾞ"));
    // Typed keys count against the limit as well.
    QTest::keyClicks(edit, "AB");
    EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲﾃﾞA");
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲﾃﾞA"));

    // Keys typed one after another are one change for undo.
    w.LimitText(kEdit, window::kDefaultEditLimit);
    w.SetText(kEdit, "");
    QTest::keyClicks(edit, "XYZ");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.GetText(kEdit), "");
    EXPECT_EQ(edit->text(), QString());
    w.EndDialog(kIdOk);
  });
  // Every cut, paste, undo and typed key that changed the text was one change.
  EXPECT_EQ(probe.events, (std::vector<std::string>{
                              "change 20 ｱ漢ｲ", "change 20 ｱｲ", "change 20 ｱｲ漢", "change 20 ｱｲ",
                              "change 20 ｱｲﾃﾞﾝ", "change 20 ｱｲﾃﾞ", "change 20 ｱｲﾃﾞA", "change 20 ",
                              "change 20 X", "change 20 XY", "change 20 XYZ", "change 20 "}));
}

}  // namespace
}  // namespace beepline::qt::test
