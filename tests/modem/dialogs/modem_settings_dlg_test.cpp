#include "modem/dialogs/modem_settings_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "modem/dialogs/line_messages.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/modem_settings_resources.h"
#include "session/settings_file.h"
#include "session/settings_store.h"
#include "support/fake_dev.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using window::MessageKind;
using window::Window;

constexpr const char* kNotInteger = "整数を入力してください。";
constexpr const char* kChooseDevice = "ﾃﾞﾊﾞｲｽを選択してください。";

// The checked port radio, or 0. (The ids are no range: 116 and 117, the
// dialling radios, lie between COM2 and COM3.)
int CheckedPort(const Window& w) {
  for (int id : {res::kIdcModemCom1, res::kIdcModemCom2, res::kIdcModemCom3, res::kIdcModemCom4}) {
    if (w.GetCheck(id)) return id;
  }
  return 0;
}

// Two modems: COM1 and COM2 on pseudo-terminals, nothing behind COM3 and
// COM4. The serial devices the dialog offers come from a tree of the test's
// own; the profile file is one of its own too.
class ModemSettingsTest : public testing::Test {
 protected:
  ModemSettingsTest()
      : m_settings(DefaultSettings()),
        m_line(m_settings, m_hangUpWait, m_lineMessages, Ports()),
        m_profilePath(m_tree.Root() / "BEEPLINE.INI"),
        m_file(m_profilePath) {
    // As the application has it while the command runs.
    m_lineMessages.SetOpenMoment(OpenMoment::kDeviceChosen);
  }

  comm::PortMap Ports() const {
    comm::PortMap ports;
    ports.devices = {m_com1.SlaveName(), m_com2.SlaveName(), test::kNoDevice, test::kNoDevice};
    return ports;
  }

  // Runs command 32772 with script playing the user inside the dialog.
  void RunCommand(std::function<void(Window&)> script) {
    m_backend.OnDialog(res::kIddModemSettings, std::move(script));
    ModemSettingsCommand(m_settings, m_line, m_file, m_tree.Root(), nullptr);
    m_backend.VerifyExpectationsMet();
  }

  // The profile file after the shut-down write, starting from content.
  std::string FileAfterShutdown(const std::string& content) {
    test::WriteFile(m_profilePath, content);
    EXPECT_TRUE(m_file.WriteAtShutdown(&m_settings));
    return test::ReadFile(m_profilePath);
  }

  headless::HeadlessBackend m_backend;
  test::FakeDeviceTree m_tree;
  test::Pty m_com1;
  test::Pty m_com2;
  AppSettings m_settings;
  std::int16_t m_hangUpWait = 0;
  LineMessageBoxes m_lineMessages;
  CommLine m_line;
  std::filesystem::path m_profilePath;
  SettingsFile m_file;
};

TEST_F(ModemSettingsTest, ShowsTheValuesAndTheOutsideLineEditFollowsItsCheckBox) {
  m_settings.CommPort = 1;
  m_settings.PhoneType = 1;
  m_settings.Extension = "0,";
  m_settings.AlertTime = 20;
  RunCommand([&](Window& w) {
    EXPECT_EQ(CheckedPort(w), res::kIdcModemCom2);
    EXPECT_EQ(test::CheckedRadio(w, res::kModemDialRadios), res::kIdcModemTone);
    EXPECT_EQ(w.GetText(res::kIdcModemAlertTime), "20");
    EXPECT_EQ(w.GetText(res::kIdcModemOffTime2), "2");
    // Greyed out, the stored prefix in it all the same.
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcModemExtension));
    EXPECT_EQ(w.GetText(res::kIdcModemExtension), "0,");
    headless::Click(w, res::kIdcModemCkExtension);
    EXPECT_TRUE(test::IsEnabled(w, res::kIdcModemExtension));
    headless::Click(w, res::kIdcModemCkExtension);
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcModemExtension));
    EXPECT_EQ(w.GetText(res::kIdcModemExtension), "0,");
    headless::Escape(w);
  });
}

// Every refusal: its message, the focus on the field with all of its text
// selected, the dialog open and everything else still as typed.
TEST_F(ModemSettingsTest, RefusesBadNumbersInTheirOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, std::string>> typed;
    const char* message;
    int focus;
  };
  const Row rows[] = {
      {"alert over 120",
       {{res::kIdcModemAlertTime, "121"}},
       "0 から 120 迄の整数を入力してください。",
       res::kIdcModemAlertTime},
      {"alert beyond 16 bits",
       {{res::kIdcModemAlertTime, "99999"}},
       "0 から 120 迄の整数を入力してください。",
       res::kIdcModemAlertTime},
      {"off far beyond 16 bits",
       {{res::kIdcModemOffTime, "-123456789012"}},
       "0 から 60 迄の整数を入力してください。",
       res::kIdcModemOffTime},
      {"alert empty", {{res::kIdcModemAlertTime, ""}}, kNotInteger, res::kIdcModemAlertTime},
      {"off letters", {{res::kIdcModemOffTime, "ab"}}, kNotInteger, res::kIdcModemOffTime},
      {"off over 60",
       {{res::kIdcModemOffTime, "61"}},
       "0 から 60 迄の整数を入力してください。",
       res::kIdcModemOffTime},
      {"tele alert below 0",
       {{res::kIdcModemAlertTime2, "-1"}},
       "0 から 120 迄の整数を入力してください。",
       res::kIdcModemAlertTime2},
      {"tele off before tele alert",
       {{res::kIdcModemAlertTime2, "x"}, {res::kIdcModemOffTime2, "99"}},
       "0 から 60 迄の整数を入力してください。",
       res::kIdcModemOffTime2},
      {"ntt before tele",
       {{res::kIdcModemOffTime2, "x"}, {res::kIdcModemOffTime, "x"}},
       kNotInteger,
       res::kIdcModemOffTime},
      {"device empty", {{res::kIdcModemDevice, ""}}, kChooseDevice, res::kIdcModemDevice},
      {"device only blanks", {{res::kIdcModemDevice, "  "}}, kChooseDevice, res::kIdcModemDevice},
      {"device longer than the file keeps",
       {{res::kIdcModemDevice, "/dev/" + std::string(255, 'x')}},
       "259 文字以内で入力してください。",
       res::kIdcModemDevice},
      {"device before the waits",
       {{res::kIdcModemAlertTime, "x"}, {res::kIdcModemDevice, ""}},
       kChooseDevice,
       res::kIdcModemDevice},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const AppSettings before = m_settings;
    RunCommand([&](Window& w) {
      headless::Retype(w, res::kIdcModemExtCommand, "AT&F");
      for (const auto& [id, text] : row.typed) headless::Retype(w, id, text);
      m_backend.ExpectMessage(row.message, MessageKind::kExclamation);
      headless::Click(w, window::kIdOk);
      EXPECT_FALSE(w.IsEnded());
      EXPECT_EQ(w.Focus(), row.focus);
      EXPECT_EQ(w.EditSel(row.focus),
                std::make_pair(0, static_cast<int>(w.GetText(row.focus).size())));
      EXPECT_EQ(w.GetText(res::kIdcModemExtCommand), "AT&F");
      for (const auto& [id, text] : row.typed) EXPECT_EQ(w.GetText(id), text);
      headless::Click(w, window::kIdCancel);
    });
    EXPECT_EQ(m_settings, before);
  }
}

// A hand-edited file: the values show as they are and count only once the
// user has put them right.
TEST_F(ModemSettingsTest, OutOfRangeValuesFromTheFileAreRefusedOnlyOnOk) {
  m_settings.CommPort = 7;
  m_settings.AlertTime = 999;
  RunCommand([&](Window& w) {
    EXPECT_EQ(CheckedPort(w), 0);
    EXPECT_EQ(w.GetText(res::kIdcModemAlertTime), "999");
    m_backend.ExpectMessage("COM ﾎﾟｰﾄを選択してください。", MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    EXPECT_EQ(w.Focus(), res::kIdcModemCom1);
    headless::Click(w, res::kIdcModemCom2);
    m_backend.ExpectMessage("0 から 120 迄の整数を入力してください。", MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    EXPECT_EQ(w.GetText(res::kIdcModemAlertTime), "999");
    headless::Retype(w, res::kIdcModemAlertTime, "30");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.CommPort, 1);
  EXPECT_EQ(m_com2.Written(), "ATZ2\r\n");
  EXPECT_EQ(m_settings.AlertTime, 30);
}

TEST_F(ModemSettingsTest, OkStoresEveryValueAndCancelOrEscapeNothing) {
  const AppSettings before = m_settings;
  for (const int way : {window::kIdCancel, 0}) {
    RunCommand([&](Window& w) {
      headless::Click(w, res::kIdcModemTone);
      headless::Retype(w, res::kIdcModemOffTime, "5");
      if (way) {
        headless::Click(w, way);
      } else {
        headless::Escape(w);
      }
    });
    EXPECT_EQ(m_settings, before);
  }
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcModemTone);
    headless::Retype(w, res::kIdcModemExtCommand, "AT&F");
    headless::Click(w, res::kIdcModemCkExtension);
    headless::Retype(w, res::kIdcModemExtension, "0,");
    headless::Retype(w, res::kIdcModemAlertTime, "10");
    headless::Retype(w, res::kIdcModemOffTime, "3");
    headless::Retype(w, res::kIdcModemAlertTime2, " 120 ");
    headless::Retype(w, res::kIdcModemOffTime2, "0");
    headless::Click(w, res::kIdcModemNonSplit);
    headless::Enter(w);
  });
  const ModemSettings expected{1, 0, "AT&F", 1, "0,", 10, 3, 120, 0, 1};
  EXPECT_EQ(ModemSettings::From(m_settings), expected);
}

// Commas in the outside-line prefix that last a waiting time or longer: the
// dial would not have finished when the message is due. The user is asked;
// No leaves the dialog open on that waiting time, Yes stores them all the
// same. One second more of waiting asks nothing.
TEST_F(ModemSettingsTest, PausesThatLastAWaitingTimeAreAskedAbout) {
  struct Row {
    const char* name;
    const char* extCommand;
    bool outsideLine;
    const char* extension;
    const char* alert;
    const char* alert2;
    const char* question;  // empty: none
    int focus;
  };
  // clang-format off
  const Row rows[] = {
      {"three commas of 2 s, NTT DoCoMo waits 6 s", "", true, "0,,,", "6", "18",
       "ダイヤルのポーズ(6 秒)が待機時間(6 秒)以上あります。\n"
       "ダイヤルが終わる前にメッセージを送る時刻になり、送信できません。\nこのまま設定しますか？",
       res::kIdcModemAlertTime},
      {"three commas of 2 s, NTT DoCoMo waits 7 s", "", true, "0,,,", "7", "18", "", 0},
      {"the outside line not dialled", "", false, "0,,,", "1", "1", "", 0},
      {"a comma of 5 s (S8=5), Tele Message waits 5 s", "ATS8=5", true, "0,", "18", "5",
       "ダイヤルのポーズ(5 秒)が待機時間(5 秒)以上あります。\n"
       "ダイヤルが終わる前にメッセージを送る時刻になり、送信できません。\nこのまま設定しますか？",
       res::kIdcModemAlertTime2},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const int answer : {window::kIdNo, window::kIdYes}) {
      if (!*row.question && answer == window::kIdNo) continue;
      m_settings = DefaultSettings();
      RunCommand([&](Window& w) {
        headless::Retype(w, res::kIdcModemExtCommand, row.extCommand);
        headless::Click(w, res::kIdcModemCkExtension);
        headless::Retype(w, res::kIdcModemExtension, row.extension);
        if (!row.outsideLine) headless::Click(w, res::kIdcModemCkExtension);
        headless::Retype(w, res::kIdcModemAlertTime, row.alert);
        headless::Retype(w, res::kIdcModemAlertTime2, row.alert2);
        if (*row.question) m_backend.ExpectMessage(row.question, MessageKind::kQuestion, answer);
        headless::Click(w, window::kIdOk);
        EXPECT_EQ(w.IsEnded(), answer == window::kIdYes);
        if (w.IsEnded()) return;
        EXPECT_EQ(w.Focus(), row.focus);
        headless::Click(w, window::kIdCancel);
      });
      EXPECT_EQ(m_settings.Extension, answer == window::kIdYes ? row.extension : "");
    }
  }
}

TEST_F(ModemSettingsTest, APortChangeMovesTheLineAndTheSamePortLeavesItAlone) {
  ASSERT_EQ(m_line.Open(), 1);
  ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");

  // Only the waits: the line stays open where it is.
  RunCommand([&](Window& w) {
    headless::Retype(w, res::kIdcModemAlertTime, "25");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_com1.Written(), "");
  EXPECT_EQ(m_settings.AlertTime, 25);

  // COM1 -> COM2: the reset goes out on COM2, and the line writes there.
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcModemCom2);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.CommPort, 1);
  EXPECT_EQ(m_com2.Written(), "ATZ2\r\n");
  m_line.HangUp();
  EXPECT_EQ(m_com2.Written(), "ATH0\r\n");
  EXPECT_EQ(m_com1.Written(), "");

  // COM2 again: nothing is reopened, so no second reset.
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcModemCom2);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_com2.Written(), "");
}

// The box after OK names the port and its device and asks for another
// device; it asks for no restart, which nothing needs.
TEST_F(ModemSettingsTest, APortThatCannotBeOpenedIsStoredWithTheRest) {
  ASSERT_EQ(m_line.Open(), 1);
  ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcModemCom3);
    headless::Retype(w, res::kIdcModemOffTime2, "7");
    m_backend.ExpectMessage(std::string("COM3 (") + test::kNoDevice +
                                ") がオープンできません\n別のﾃﾞﾊﾞｲｽを選択してください。",
                            MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.CommPort, 2);
  EXPECT_EQ(m_settings.OffTime2, 7);
  EXPECT_FALSE(m_line.IsOpen());
}

// The list: what the tree holds, the console and phantom ports left out;
// the edit holds the checked port's device, and the list shows its row.
TEST_F(ModemSettingsTest, TheDeviceListOffersWhatExistsAndTheEditFollowsThePort) {
  const std::string dev = (m_tree.Root() / "dev").string();
  m_tree.SetConsoles("tty0 ttyS0");
  m_tree.AddFile("dev/ttyS0");
  m_tree.AddFile("dev/ttyS1");
  m_tree.AddFile("dev/ttyS2");
  m_tree.AddFile("sys/class/tty/ttyS2/type", "0\n");
  m_tree.AddFile("dev/ttyUSB0");
  m_tree.AddLink("dev/serial/by-id/usb-Beepline_Test_Modem-if00", "../../ttyUSB0");
  RunCommand([&](Window& w) {
    ASSERT_EQ(w.GetCount(res::kIdcModemDeviceList), 3);
    EXPECT_EQ(w.GetRowText(res::kIdcModemDeviceList, 0), "usb-Beepline_Test_Modem-if00 (ttyUSB0)");
    EXPECT_EQ(w.GetRowText(res::kIdcModemDeviceList, 1), dev + "/ttyUSB0");
    EXPECT_EQ(w.GetRowText(res::kIdcModemDeviceList, 2), dev + "/ttyS1");
    // COM1 on a pty that the list does not know: no row.
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), m_com1.SlaveName());
    EXPECT_EQ(w.GetCurSel(res::kIdcModemDeviceList), -1);

    // A row puts its path into the edit; a typed path finds its row.
    headless::SelectRow(w, res::kIdcModemDeviceList, 0);
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), dev + "/serial/by-id/usb-Beepline_Test_Modem-if00");
    headless::Retype(w, res::kIdcModemDevice, dev + "/ttyS1");
    EXPECT_EQ(w.GetCurSel(res::kIdcModemDeviceList), 2);
    headless::Retype(w, res::kIdcModemDevice, dev + "/ttyS");
    EXPECT_EQ(w.GetCurSel(res::kIdcModemDeviceList), -1);

    // Another port shows its own device; the way back finds what was typed.
    headless::Click(w, res::kIdcModemCom2);
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), m_com2.SlaveName());
    headless::Click(w, res::kIdcModemCom4);
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), test::kNoDevice);
    headless::Click(w, res::kIdcModemCom1);
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), dev + "/ttyS");
    headless::Escape(w);
  });
  EXPECT_EQ(m_line.Ports().devices, Ports().devices);
  EXPECT_FALSE(m_file.HasShutdownKeys());
}

// A port from a hand-edited file that no radio stands for: nothing to
// choose a device for until a port is checked.
TEST_F(ModemSettingsTest, WithoutACheckedPortTheDeviceWaitsForOne) {
  m_settings.CommPort = 7;
  RunCommand([&](Window& w) {
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcModemDeviceList));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcModemDevice));
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), "");
    headless::Click(w, res::kIdcModemCom2);
    EXPECT_TRUE(test::IsEnabled(w, res::kIdcModemDevice));
    EXPECT_EQ(w.GetText(res::kIdcModemDevice), m_com2.SlaveName());
    headless::Escape(w);
  });
}

// A stable name from the list (bytes a UTF-8 name cannot hold, a blank and
// a backslash in it) behind the port in use: [Ports] gets it byte for byte,
// in place of the old line, and the line is reopened on it at once.
TEST_F(ModemSettingsTest, ADeviceChosenForThePortIsStoredByteForByteAndTheLineMovesToIt) {
  test::Pty usbModem;
  const std::string name = test::Sj("usb-ﾓﾃﾞﾑ 2400\\~-if00");
  const std::string byId =
      m_tree.AddLink("dev/serial/by-id/" + name, usbModem.SlaveName()).string();
  ASSERT_EQ(m_line.Open(), 1);
  ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");

  RunCommand([&](Window& w) {
    ASSERT_EQ(w.GetCount(res::kIdcModemDeviceList), 1);
    headless::SelectRow(w, res::kIdcModemDeviceList, 0);
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.CommPort, 0);
  EXPECT_EQ(m_line.Ports().devices[0], byId);
  EXPECT_EQ(m_line.Ports().devices[1], m_com2.SlaveName());
  EXPECT_EQ(usbModem.Written(), "ATZ2\r\n");
  EXPECT_EQ(m_com1.Written(), "");
  m_line.HangUp();
  EXPECT_EQ(usbModem.Written(), "ATH0\r\n");

  const std::string before = "[Ports]\r\ncom1=/dev/old\r\nCOM2=" + m_com2.SlaveName() + "\r\n";
  const std::string text = FileAfterShutdown(before);
  EXPECT_TRUE(text.starts_with("[Ports]\r\ncom1=" + byId + "\r\nCOM2=" + m_com2.SlaveName() +
                               "\r\n\r\n[Setting]\r\n"))
      << test::U8(text);
  // Read back, the file names the device the line now uses.
  EXPECT_EQ(ReadPortsSection(profile::IniDocument::Parse(text))[0], byId);
}

// A path typed by hand for another port: the blanks around it go (the file
// would drop them), the port and the device change together, and the line
// opens once, on that device. A file without [Ports] gets the section.
TEST_F(ModemSettingsTest, APathTypedForAnotherPortOpensTheLineThereOnce) {
  test::Pty modem;
  const std::string link = m_tree.AddLink("my modem", modem.SlaveName()).string();
  ASSERT_EQ(m_line.Open(), 1);
  ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");
  RunCommand([&](Window& w) {
    headless::Click(w, res::kIdcModemCom3);
    headless::Retype(w, res::kIdcModemDevice, "  " + link + "\t");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_settings.CommPort, 2);
  EXPECT_EQ(modem.Written(), "ATZ2\r\n");
  EXPECT_EQ(m_com1.Written(), "");
  EXPECT_EQ(FileAfterShutdown("[Setting]\nCommPort=0\n"), [&] {
    profile::IniDocument doc = profile::IniDocument::Parse("[Setting]\nCommPort=0\n");
    doc.WriteString("Ports", "COM3", link);
    Save(m_settings, doc);
    return doc.Serialize();
  }());
}

// What is typed for a port that is not checked at OK is kept for that port
// all the same, as the dialog showed it: the blanks around it go, the line
// stays where it is, and [Ports] gets the port's key.
TEST_F(ModemSettingsTest, EveryPortKeepsTheDeviceTypedForItAtOk) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, std::string>> typed;  // port radio, device edit
    PortDevices devices;
    std::vector<std::string> keys;  // [Ports] lines after the shut-down
  };
  const Row rows[] = {
      {"one port not checked",
       {{res::kIdcModemCom2, "/dev/ttyUSB1 "}},
       {m_com1.SlaveName(), "/dev/ttyUSB1", test::kNoDevice, test::kNoDevice},
       {"COM2=/dev/ttyUSB1"}},
      {"two ports, one edited twice",
       {{res::kIdcModemCom3, "/dev/ttyUSB3"},
        {res::kIdcModemCom4, "\t/dev/ttyACM0"},
        {res::kIdcModemCom3, "/dev/ttyUSB2"}},
       {m_com1.SlaveName(), m_com2.SlaveName(), "/dev/ttyUSB2", "/dev/ttyACM0"},
       {"COM3=/dev/ttyUSB2", "COM4=/dev/ttyACM0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_line.SetPortMap(Ports());
    ASSERT_EQ(m_line.Open(), 1);
    ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");
    RunCommand([&](Window& w) {
      for (const auto& [port, device] : row.typed) {
        headless::Click(w, port);
        headless::Retype(w, res::kIdcModemDevice, device);
      }
      headless::Click(w, res::kIdcModemCom1);
      headless::Click(w, window::kIdOk);
    });
    EXPECT_EQ(m_settings.CommPort, 0);
    EXPECT_EQ(m_line.Ports().devices, row.devices);
    EXPECT_EQ(m_com1.Written(), "");
    EXPECT_TRUE(m_line.IsOpen());
    const std::string text = FileAfterShutdown("[Setting]\r\nCommPort=0\r\n");
    for (const std::string& key : row.keys) {
      EXPECT_TRUE(test::Contains(text, "\r\n" + key + "\r\n")) << test::U8(text);
    }
  }
}

// A port's device that cannot be kept stops OK as the checked port's does,
// with that port checked and its device shown; nothing is stored.
TEST_F(ModemSettingsTest, ADeviceThatCannotBeKeptStopsOkOnItsOwnPort) {
  struct Row {
    const char* name;
    int port;
    std::string device;
    std::string message;
  };
  const Row rows[] = {
      {"emptied", res::kIdcModemCom3, " ", kChooseDevice},
      {"longer than the file keeps", res::kIdcModemCom4, "/dev/" + std::string(255, 'x'),
       "259 文字以内で入力してください。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const AppSettings before = m_settings;
    RunCommand([&](Window& w) {
      headless::Click(w, row.port);
      headless::Retype(w, res::kIdcModemDevice, row.device);
      headless::Click(w, res::kIdcModemCom2);
      m_backend.ExpectMessage(row.message, MessageKind::kExclamation);
      headless::Click(w, window::kIdOk);
      EXPECT_FALSE(w.IsEnded());
      EXPECT_EQ(CheckedPort(w), row.port);
      EXPECT_EQ(w.GetText(res::kIdcModemDevice), row.device);
      EXPECT_EQ(w.Focus(), res::kIdcModemDevice);
      headless::Click(w, window::kIdCancel);
    });
    EXPECT_EQ(m_settings, before);
    EXPECT_EQ(m_line.Ports().devices, Ports().devices);
    EXPECT_FALSE(m_file.HasShutdownKeys());
  }
}

// The same device again, or only another wait: no key for [Ports], no reopen.
TEST_F(ModemSettingsTest, TheSameDeviceLeavesTheLineAndTheFileAlone) {
  ASSERT_EQ(m_line.Open(), 1);
  ASSERT_EQ(m_com1.Written(), "ATZ2\r\n");
  RunCommand([&](Window& w) {
    headless::Retype(w, res::kIdcModemDevice, m_com1.SlaveName() + " ");
    headless::Retype(w, res::kIdcModemAlertTime, "25");
    headless::Click(w, window::kIdOk);
  });
  EXPECT_EQ(m_com1.Written(), "");
  EXPECT_TRUE(m_line.IsOpen());
  EXPECT_FALSE(m_file.HasShutdownKeys());
}

}  // namespace
}  // namespace beepline
