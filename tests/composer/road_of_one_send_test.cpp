// One message, all the way: typed on the form, sent through the modem on
// its schedule, and logged in bell.log the moment it has gone out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/private_profile.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/send_resources.h"

namespace beepline {
namespace {

using window::MessageKind;

class RoadOfOneSendTest : public test::ComposerFixture {
 protected:
  // Lets time run to atMs after the dialog opened and returns what reached
  // the modem; nothing may have arrived a millisecond earlier.
  std::string LineAt(std::int64_t openedMs, std::int64_t atMs, std::string_view line) {
    m_backend.Advance(openedMs + atMs - 1 - m_backend.NowMs());
    EXPECT_EQ(Modem(), "") << "early, before " << atMs << " ms";
    m_backend.Advance(1);
    return ModemUntil(line);
  }
};

TEST_F(RoadOfOneSendTest, DefaultSettingsNttDocomo) {
  CBeeplineView& form = StartAndTick("[Setting]\nExtCommand=AT&F\n");
  ModemUntil("ATZ2\r\n");
  headless::Type(form, res::kIdcNumber, "0312345678");
  headless::Type(form, res::kIdcMessage, "ABC");
  EXPECT_EQ(headless::Text(form, res::kIdcCounter), "6/24");

  // The port is opened for the send; a modem that says nothing has 2 s for
  // its reset, and the steps keep their times from the prefix command.
  TakePortForSend();
  m_backend.OnDialog(res::kIddSendSequence, [&](window::Window& dialog) {
    const std::int64_t opened = m_backend.NowMs();
    EXPECT_EQ(opened - m_portTakenMs, 2000);
    EXPECT_EQ(ModemUntil("\r\n"), "AT&F\r\n");  // the prefix command, at once
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "初期化中");
    EXPECT_EQ(LineAt(opened, 3500, ";\r\n"), "ATDP0312345678;\r\n");
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "ダイヤル中");
    EXPECT_EQ(LineAt(opened, 21500, ";\r\n"), "ATDT*161718##;\r\n");
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "メッセージ送信中");
    EXPECT_EQ(LineAt(opened, 33500, "\r\n"), "ATH0\r\n");
    EXPECT_TRUE(dialog.IsEnded());
  });
  m_backend.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
  headless::Click(form, res::kIdcSend);

  // The line is in a new bell.log at once: the log was never opened, and a
  // crash now would lose nothing.
  const std::string log = files::ReadWholeFile(m_folder / "bell.log").value_or("<no bell.log>");
  EXPECT_TRUE(m_app->PendingLogLines().empty());
  const std::string header =
      "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE\r\n"
      "-------- -------- -------------------- ----- "
      "-------------------------------------------\r\n";
  ASSERT_TRUE(log.starts_with(header)) << log;
  const std::string line = log.substr(header.size());
  const std::string date = platform::FormatLocalTime(platform::Now(), "%y/%m/%d");
  EXPECT_EQ(line.substr(0, 8), date);
  EXPECT_EQ(line.substr(8, 1), " ");
  EXPECT_EQ(line.substr(11, 1), ":");  // the time of the line, 9 to 16
  EXPECT_EQ(line.substr(17), " 0312345678           NTT   ABC(*161718##)\r\n");

  // Shut-down finds nothing left to write and leaves the file as it was.
  m_backend.OnMainLoop = [&] { headless::Command(*m_app->Frame(), res::kCmdExit); };
  m_app->Run();
  EXPECT_EQ(files::ReadWholeFile(m_folder / "bell.log").value_or("<no bell.log>"), log);
}

// The paging centre is busy. A modem that answered its reset says so, and
// the send ends at once with the reason and no log line; a modem that never
// answered is sent to as it always was, and the send counts as done.
TEST_F(RoadOfOneSendTest, ABusyCentreIsShownWhenTheModemTalksAndLogsNothing) {
  struct Case {
    const char* name;
    const char* resetAnswer;
    bool talks;
  };
  const Case cases[] = {
      {"a modem that talks", "ATZ2\r\r\nOK\r\n", true},
      {"a modem that only echoes", "ATZ2\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetLog();
    CBeeplineView& form = StartAndTick();
    ModemUntil("ATZ2\r\n");
    TakePortForSend(c.resetAnswer);
    headless::Type(form, res::kIdcNumber, "0312345678");
    headless::Type(form, res::kIdcMessage, "ABC");

    m_backend.OnDialog(res::kIddSendSequence, [&](window::Window& dialog) {
      const std::int64_t opened = m_backend.NowMs();
      EXPECT_EQ(LineAt(opened, 3500, ";\r\n"), "ATDP0312345678;\r\n");
      m_modem.Answer("ATDP0312345678;\r\r\nBUSY\r\n");
      if (c.talks) {
        m_backend.Advance(100);
        EXPECT_EQ(ModemUntil("\r\n"), "ATH0\r\n");
        EXPECT_TRUE(dialog.IsEnded());
      } else {
        EXPECT_EQ(LineAt(opened, 21500, ";\r\n"), "ATDT*161718##;\r\n");
        EXPECT_EQ(LineAt(opened, 33500, "\r\n"), "ATH0\r\n");
      }
    });
    if (c.talks) {
      m_backend.ExpectMessage("モデムが BUSY を返しました。\n送信を中止します。",
                              MessageKind::kExclamation);
      m_backend.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
    } else {
      m_backend.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
    }
    headless::Click(form, res::kIdcSend);
    m_backend.VerifyExpectationsMet();
    EXPECT_TRUE(m_app->PendingLogLines().empty());
    EXPECT_EQ(LoggedLines().size(), c.talks ? 0u : 1u);
    m_app->Frame()->Close();
    m_app.reset();
  }
}

// A modem that talks confirms each line. Where it does not, the send ends
// with a message that says why and whether the page may have gone out all
// the same, and nothing is logged.
TEST_F(RoadOfOneSendTest, ASendTheModemDidNotConfirmSaysWhyAndLogsNothing) {
  struct Case {
    const char* name;
    const char* dialAnswer;   // at 4 s
    const char* codeAnswer;   // at 22 s
    std::int64_t hangUpAtMs;  // from the dialog's opening
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"no result to the dial", "", "", 21500,
       "モデムからダイヤルの応答がありません。\n送信を中止します。"},
      {"no result to the codes", "\r\nOK\r\n", "", 33500 + 5000,
       "モデムからメッセージ送信の応答がありません。\nメッセージは送信された可能性があります。"},
      {"NO CARRIER to the codes", "\r\nOK\r\n", "\r\nNO CARRIER\r\n", 22000,
       "メッセージ送信後にモデムが NO CARRIER を返しました。\nメッセージは送信された可能性があります。"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBeeplineView& form = StartAndTick();
    ModemUntil("ATZ2\r\n");
    TakePortForSend("ATZ2\r\r\nOK\r\n");
    headless::Type(form, res::kIdcNumber, "0312345678");
    headless::Type(form, res::kIdcMessage, "ABC");

    m_backend.OnDialog(res::kIddSendSequence, [&](window::Window& dialog) {
      const std::int64_t opened = m_backend.NowMs();
      EXPECT_EQ(LineAt(opened, 3500, ";\r\n"), "ATDP0312345678;\r\n");
      m_backend.Advance(opened + 4000 - m_backend.NowMs());
      m_modem.Answer(c.dialAnswer);
      if (*c.dialAnswer) {
        EXPECT_EQ(LineAt(opened, 21500, ";\r\n"), "ATDT*161718##;\r\n");
        m_backend.Advance(opened + 22000 - m_backend.NowMs());
        m_modem.Answer(c.codeAnswer);
      }
      // At the moment, or at the next look at the answers after it.
      m_backend.Advance(opened + c.hangUpAtMs - m_backend.NowMs());
      m_backend.Advance(100);
      EXPECT_EQ(ModemUntil("\r\n"), "ATH0\r\n");
      EXPECT_TRUE(dialog.IsEnded());
    });
    m_backend.ExpectMessage(c.message, MessageKind::kExclamation);
    m_backend.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
    headless::Click(form, res::kIdcSend);
    m_backend.VerifyExpectationsMet();
    EXPECT_TRUE(m_app->PendingLogLines().empty());
    EXPECT_TRUE(LoggedLines().empty());
    m_app->Frame()->Close();
    m_app.reset();
  }
}

// bell.log cannot take a send's line (a folder stands in its place): the
// send ends as always, with no box about the log in the middle of it, and
// the lines wait in order. What writes next once the place is free (the
// next send, the open-log command, shut-down) writes them first. The boxes
// about the log come where they always came: at the open-log command, here
// while the place is still taken.
TEST_F(RoadOfOneSendTest, LinesBellLogCannotTakeWaitWithoutABoxAndGoInWithTheNextWrite) {
  enum class Next { kSend, kOpenLog, kShutDown };
  struct Case {
    const char* name;
    Next next;
    bool openLogWhileBlocked;  // the open-log command before the place is free
  };
  const Case cases[] = {
      {"next a send", Next::kSend, false},
      {"next the open-log command", Next::kOpenLog, false},
      {"next shut-down", Next::kShutDown, false},
      {"the log opened while blocked, then shut-down", Next::kShutDown, true},
  };
  constexpr const char* kDone = "送信を終了しました。";
  constexpr const char* kEditorNotFound = "ファイルが見つかりませんでした。";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(LogPath());
    std::filesystem::create_directory(LogPath());
    CBeeplineView& form = StartAndTick("[Service]\nEditExeFile=/nonexistent/beepline-editor\n");
    headless::Type(form, res::kIdcNumber, "0312345678");
    const auto send = [&](const char* message) {
      Put(res::kIdcMessage, message);
      m_backend.ExpectMessage(kDone, MessageKind::kInformation);
      headless::Click(form, res::kIdcSend);
      m_backend.VerifyExpectationsMet();
    };
    send("ABC");
    send("ABD");
    EXPECT_EQ(m_app->PendingLogLines().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(LogPath()));
    if (c.openLogWhileBlocked) {
      m_backend.ExpectMessage(
          "ＬＯＧファイルをオープンできません。\n新しいＬＯＧファイルを作成します。",
          MessageKind::kExclamation);
      m_backend.ExpectMessage("ＬＯＧファイルに書き込めませんでした。", MessageKind::kExclamation);
      m_backend.ExpectMessage(kEditorNotFound, MessageKind::kExclamation);
      headless::Command(*m_app->Frame(), res::kCmdOpenLog);
      m_backend.VerifyExpectationsMet();
      EXPECT_EQ(m_app->PendingLogLines().size(), 2u);
    }

    std::filesystem::remove(LogPath());
    std::vector<std::string> messages = {"ABC", "ABD"};
    switch (c.next) {
      case Next::kSend:
        send("ABE");
        messages.push_back("ABE");
        break;
      case Next::kOpenLog:
        m_backend.ExpectMessage(kEditorNotFound, MessageKind::kExclamation);
        headless::Command(*m_app->Frame(), res::kCmdOpenLog);
        m_backend.VerifyExpectationsMet();
        break;
      case Next::kShutDown:
        m_backend.OnMainLoop = [&] { headless::Command(*m_app->Frame(), res::kCmdExit); };
        m_app->Run();
        break;
    }
    const std::vector<std::string> lines = LoggedLines();
    ASSERT_EQ(lines.size(), messages.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find("0312345678           NTT   " + messages[i] + "("), std::string::npos)
          << "line " << i << ": " << test::U8(lines[i]);
    }
    if (c.next != Next::kShutDown) m_app->Frame()->Close();
    m_app.reset();
  }
}

}  // namespace
}  // namespace beepline
