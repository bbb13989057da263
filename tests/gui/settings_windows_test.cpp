// The settings dialogs and the reservation windows on the Qt backend: every
// control where its template puts it, a screenshot of each, and a walk
// through a reservation with real clicks and keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "composer/composer_form.h"
#include "core/application.h"
#include "core/main_frame.h"
#include "core/options_dlg.h"
#include "encoding/pager_settings_dlg.h"
#include "encoding/phrase_dlg.h"
#include "encoding/user_messages_dlg.h"
#include "gui/qt_test_support.h"
#include "modem/modem_settings_dlg.h"
#include "modem/reservation.h"
#include "platform/clock/clock.h"
#include "platform/profile/private_profile.h"
#include "platform/window/modal_stack.h"
#include "resources/composer_resources.h"
#include "resources/images/images.h"
#include "resources/modem_settings_resources.h"
#include "resources/options_resources.h"
#include "resources/pager_settings_resources.h"
#include "resources/phrase_resources.h"
#include "resources/reservation_resources.h"
#include "resources/user_messages_resources.h"
#include "session/settings_store.h"
#include "support/pty.h"
#include "support/test_text.h"

namespace beepline::qt::test {
namespace {

namespace fs = std::filesystem;

// The pixel rectangle of a dialog-unit rectangle, by the Windows rule.
QRect Pixels(const window::Rect& r, const QFont& font) {
  const QFontMetrics metrics(font);
  const int bx = (metrics.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      26 +
                  1) /
                 2;
  const int by = metrics.height();
  auto scale = [](int v, int base, int units) {
    return static_cast<int>(std::lround(v * base / static_cast<double>(units)));
  };
  return {scale(r.x, bx, 4), scale(r.y, by, 8), scale(r.width, bx, 4), scale(r.height, by, 8)};
}

QAbstractButton* ButtonLabelled(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// The modal window on top, as the layer knows it.
window::Window& TopWindow() { return *window::ModalStack::Windows().back(); }

class SettingsWindowsTest : public QtFixture {
 protected:
  void SetUp() override { res::RegisterImages(); }

  // Runs dialog modally; once it is on the screen, checks its caption, the
  // place and size of every addressable control, saves a screenshot and
  // closes it with a real click on the button labelled closeWith.
  void CheckPlacement(window::Window& dialog, const char* caption, const char* screenshot,
                      const QString& closeWith) {
    bool checked = false;
    WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
              [&] {
                QWidget* top = QApplication::activeModalWidget();
                EXPECT_EQ(top->windowTitle().toStdString(), caption);
                const window::DialogTemplate& tmpl = dialog.Template();
                EXPECT_EQ(top->size(), Pixels({0, 0, tmpl.width, tmpl.height}, top->font()).size());
                for (const window::ControlTemplate& control : tmpl.controls) {
                  if (control.id == window::kIdStatic) continue;
                  SCOPED_TRACE(control.id);
                  const QRect expected = Pixels(control.rect, top->font());
                  const QRect actual = ControlGeometry(dialog, control.id);
                  if (control.kind == window::ControlKind::kIcon) {
                    EXPECT_EQ(actual.topLeft(), expected.topLeft());
                  } else {
                    EXPECT_EQ(actual, expected);
                  }
                }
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
    CModemSettingsDlg dialog(ModemSettings::From(settings));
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

// The whole program: the reserve button, the time typed with real keys, the
// caution ticked, the main window minimised and the waiting window alone at
// the screen's corner; cancelling it sends nothing and keeps the program
// minimised. (The send at the tick is the headless tests' part: here the
// clock is real and a tick takes 10 s.)
class ReservationWalkTest : public QtFixture {
 protected:
  void SetUp() override {
    res::RegisterImages();
    folder_ = fs::temp_directory_path() /
              ("beepline-gui-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string profile = "[Service]\nReservation=1\n[Ports]\n";
    for (int n = 1; n <= 4; ++n)
      profile += "COM" + std::to_string(n) + "=" + modem_.SlaveName() + "\n";
    profile::ReplaceFileAtomically(folder_ / "BEEPLINE.INI", profile);
    app_ = std::make_unique<CBeeplineApp>(
        AppEnvironment{folder_ / "BEEPLINE.INI", folder_ / "bell.log"});
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_TRUE(WaitFor([&] { return !Form().GetText(res::kIdcCounter).empty(); }));
  }
  void TearDown() override {
    if (app_ && app_->Frame()) app_->Frame()->Close();
    app_.reset();
    fs::remove_all(folder_);
  }

  CBeeplineView& Form() { return *app_->View(); }

  fs::path folder_;
  beepline::test::Pty modem_;
  std::unique_ptr<CBeeplineApp> app_;
};

TEST_F(ReservationWalkTest, TimeCautionWaitAndCancelWithRealClicks) {
  ASSERT_TRUE(ControlWidget(Form(), res::kIdcReserve)->isVisible());
  Form().UserSetText(res::kIdcNumber, "0312345678");
  Form().UserSetText(res::kIdcMessage, "ABC");
  ASSERT_EQ(modem_.Written(), "ATZ2\r\n");
  bool waited = false;
  auto onTop = [](int id) {
    return [id] {
      return QApplication::activeModalWidget() != nullptr &&
             !window::ModalStack::Windows().empty() && TopWindow().Template().id == id;
    };
  };
  WhenReady(onTop(res::kIddReserveSettings), [&] {
    QWidget* hour = ControlWidget(TopWindow(), res::kIdcReserveHour);
    QWidget* minute = ControlWidget(TopWindow(), res::kIdcReserveMinute);
    QTest::mouseDClick(hour, Qt::LeftButton);
    static_cast<QLineEdit*>(hour)->selectAll();
    QTest::keyClicks(hour, QStringLiteral("19"));
    static_cast<QLineEdit*>(minute)->selectAll();
    QTest::keyClicks(minute, QStringLiteral("40"));
    WidgetScreenshot(*QApplication::activeModalWidget(), "reserve_time_typed");
    QTest::keyClick(minute, Qt::Key_Return);
    WhenReady(onTop(res::kIddReserveCaution), [&] {
      QWidget* caution = QApplication::activeModalWidget();
      QTest::mouseClick(ControlWidget(TopWindow(), res::kIdcCautionNoMore), Qt::LeftButton, {},
                        QPoint(6, 6));
      QTest::mouseClick(ButtonLabelled(caution, QStringLiteral("OK")), Qt::LeftButton);
      WhenReady(onTop(res::kIddReserveWait), [&] {
        QWidget* wait = QApplication::activeModalWidget();
        EXPECT_TRUE(app_->Frame()->IsMinimized());
        EXPECT_TRUE(FrameWidget(*app_->Frame())->isMinimized());
        EXPECT_EQ(beepline::test::U8(TopWindow().GetText(res::kIdcReserveWaitTime)), "19:40");
        EXPECT_TRUE(wait->isWindow());
        WidgetScreenshot(*wait, "reserve_waiting");
        waited = true;
        QTest::mouseClick(ButtonLabelled(wait, QStringLiteral("ｷｬﾝｾﾙ")), Qt::LeftButton);
      });
    });
  });
  QTest::mouseClick(qobject_cast<QAbstractButton*>(ControlWidget(Form(), res::kIdcReserve)),
                    Qt::LeftButton);
  EXPECT_TRUE(waited);
  EXPECT_EQ(app_->Settings().Hour, 19);
  EXPECT_EQ(app_->Settings().Minuth, 40);
  EXPECT_EQ(app_->Settings().DispMessage, 1);
  EXPECT_TRUE(app_->Frame()->IsMinimized());
  EXPECT_EQ(modem_.Written(), "");
}

}  // namespace
}  // namespace beepline::qt::test
