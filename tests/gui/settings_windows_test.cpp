// The settings dialogs and the reservation windows on the Qt backend: every
// control where its template puts it and a screenshot of each. (A
// reservation walked through with real clicks: program_windows_test.cpp.)
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "application/options_dlg.h"
#include "encoding/dialogs/pager_settings_dlg.h"
#include "encoding/dialogs/phrase_dlg.h"
#include "encoding/dialogs/user_messages_dlg.h"
#include "gui/qt_test_support.h"
#include "modem/dialogs/modem_settings_dlg.h"
#include "resources/images/images.h"
#include "resources/modem_settings_resources.h"
#include "resources/options_resources.h"
#include "resources/pager_settings_resources.h"
#include "resources/phrase_resources.h"
#include "resources/reservation_resources.h"
#include "resources/user_messages_resources.h"
#include "send/reserve_caution_dlg.h"
#include "send/reserve_settings_dlg.h"
#include "send/reserve_wait_dlg.h"
#include "session/settings_store.h"
#include "support/test_text.h"

namespace beepline::qt::test {
namespace {

QAbstractButton* ButtonLabelled(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// What the modem dialog shows for the ports: names only, the dialog opens
// nothing.
const PortDevices kDevices = {"/nonexistent/com1", "/nonexistent/com2", "/nonexistent/com3",
                              "/nonexistent/com4"};
const std::vector<comm::SerialDevice> kChoices = {
    {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0",
     "usb-FTDI_FT232R_USB_UART_A12345-if00-port0 (ttyUSB0)"},
    {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    {"/dev/ttyACM0", "/dev/ttyACM0"},
};

class SettingsWindowsTest : public QtFixture {
 protected:
  void SetUp() override { res::RegisterImages(); }

  // Runs dialog modally; once it is on the screen, checks its caption, the
  // place and size of every control (labels and frames too), saves a screenshot and
  // closes it with a real click on the button labelled closeWith.
  void CheckPlacement(window::Window& dialog, const char* caption, const char* screenshot,
                      const QString& closeWith) {
    bool checked = false;
    WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
              [&] {
                QWidget* top = QApplication::activeModalWidget();
                EXPECT_EQ(top->windowTitle().toStdString(), caption);
                ExpectTemplateGeometry(*top, dialog.Template());
                ExpectFirstFocus(dialog);
                WidgetScreenshot(*top, screenshot);
                checked = true;
                if (QAbstractButton* button = ButtonLabelled(top, closeWith)) {
                  QTest::mouseClick(button, Qt::LeftButton);
                }
              });
    dialog.DoModal();
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
};

TEST_F(SettingsWindowsTest, EveryDialogPutsItsControlsWhereItsTemplateSays) {
  AppSettings settings = DefaultSettings();
  settings.TeleMsgNo = 3;
  settings.AddMsgListNtt[2] = beepline::test::Sj("ｶｲｷﾞﾁｭｳ");
  const QString cancel = QStringLiteral("ｷｬﾝｾﾙ");
  {
    CModemSettingsDlg dialog(ModemSettings::From(settings), kDevices, kChoices);
    CheckPlacement(dialog, "モデム・回線の設定", "settings_modem", cancel);
  }
  {
    CPagerSettingsDlg dialog(PagerServiceSettings::From(settings), settings);
    CheckPlacement(dialog, "ポケベルの設定", "settings_pager_other", cancel);
  }
  {
    CPhraseDlg dialog(settings.Sentence);
    CheckPlacement(dialog, "定型文カスタマイズ", "settings_phrases", cancel);
  }
  {
    CUserMessagesDlg dialog(settings.AddMsgListNtt, settings.AddMsgListTele);
    CheckPlacement(dialog, "ユーザー定義伝言文設定", "settings_user_messages", cancel);
  }
  {
    COptionsDlg dialog(OptionSettings::From(settings));
    CheckPlacement(dialog, "Option", "settings_options", QStringLiteral("Cancel"));
  }
  {
    CReserveSettingsDlg dialog(ReserveTime{9, 5, 1, 0});
    CheckPlacement(dialog, "予約送信設定", "reserve_time", cancel);
  }
  {
    CReserveCautionDlg dialog;
    CheckPlacement(dialog, "注　意", "reserve_caution", QStringLiteral("OK"));
  }
  {
    CReserveWaitDlg dialog(19, 40);
    CheckPlacement(dialog, "発信予約中", "reserve_wait", cancel);
  }
}

// The device behind the port, chosen with the keyboard from the list and
// then typed by hand, as a user does it in the real window.
TEST_F(SettingsWindowsTest, TheModemDialogsDeviceIsPickedAndTypedInTheRealWindow) {
  CModemSettingsDlg dialog(ModemSettings::From(DefaultSettings()), kDevices, kChoices);
  bool checked = false;
  WhenReady(
      [] { return QApplication::activeModalWidget() != nullptr; },
      [&] {
        auto* list = qobject_cast<QComboBox*>(ControlWidget(dialog, res::kIdcModemDeviceList));
        auto* edit = qobject_cast<QLineEdit*>(ControlWidget(dialog, res::kIdcModemDevice));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0),
                  QStringLiteral("usb-FTDI_FT232R_USB_UART_A12345-if00-port0 (ttyUSB0)"));
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(edit->text(), QStringLiteral("/nonexistent/com1"));

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(edit->text(),
                  QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"));
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(edit->text(), QStringLiteral("/dev/ttyUSB0"));
        WidgetScreenshot(*QApplication::activeModalWidget(), "settings_modem_device");

        // Typed: the list lets go of its row, and finds the row of a
        // path it holds.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("/dev/ttyACM"));
        EXPECT_EQ(list->currentIndex(), -1);
        QTest::keyClicks(edit, QStringLiteral("0"));
        EXPECT_EQ(list->currentIndex(), 2);
        QTest::keyClicks(edit, QStringLiteral("9"));
        checked = true;
        QTest::mouseClick(ButtonLabelled(QApplication::activeModalWidget(), "OK"), Qt::LeftButton);
      });
  EXPECT_EQ(dialog.DoModal(), window::kIdOk);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.Devices()[0], "/dev/ttyACM09");
  EXPECT_EQ(dialog.Devices()[1], "/nonexistent/com2");
}

// The time dialog opens in the hour with its text selected: keys typed at
// once replace the hour proposed, and Tab selects the minute to type over.
TEST_F(SettingsWindowsTest, TheHourTypedAtOnceReplacesTheProposedOne) {
  CReserveSettingsDlg dialog(ReserveTime{2, 30, 0, 0});
  auto play = [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(QApplication::activeModalWidget()));
    auto* hour = qobject_cast<QLineEdit*>(ControlWidget(dialog, res::kIdcReserveHour));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), hour);
    EXPECT_EQ(hour->selectedText(), QStringLiteral("2"));
    QTest::keyClicks(hour, QStringLiteral("14"));
    QTest::keyClick(hour, Qt::Key_Tab);
    EXPECT_EQ(dialog.EditSel(res::kIdcReserveMinute), (std::pair<int, int>{0, 2}));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
            [&] {
              play();
              if (!dialog.IsEnded()) dialog.EndDialog(-2);
            });
  ASSERT_EQ(dialog.DoModal(), window::kIdOk);
  EXPECT_EQ(dialog.Values(), (ReserveTime{14, 5, 0, 0}));
}

}  // namespace
}  // namespace beepline::qt::test
