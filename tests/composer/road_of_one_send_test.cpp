// One message, all the way: typed on the form, sent through the modem on
// its schedule, and logged in bell.log at shut-down.
#include <gtest/gtest.h>

#include <string>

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
    backend_.Advance(openedMs + atMs - 1 - backend_.NowMs());
    EXPECT_EQ(Modem(), "") << "early, before " << atMs << " ms";
    backend_.Advance(1);
    return ModemUntil(line);
  }
};

TEST_F(RoadOfOneSendTest, DefaultSettingsNttDocomo) {
  CBeeplineView& form = StartAndTick("[Setting]\nExtCommand=AT&F\n");
  ModemUntil("ATZ2\r\n");
  headless::Type(form, res::kIdcNumber, "0312345678");
  headless::Type(form, res::kIdcMessage, "ABC");
  EXPECT_EQ(headless::Text(form, res::kIdcCounter), "6/24");

  backend_.OnDialog(res::kIddSendSequence, [&](window::Window& dialog) {
    const std::int64_t opened = backend_.NowMs();
    EXPECT_EQ(ModemUntil("\r\n"), "AT&F\r\n");  // the prefix command, at once
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "初期化中");
    EXPECT_EQ(LineAt(opened, 3500, ";\r\n"), "ATDP0312345678;\r\n");
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "ダイヤル中");
    EXPECT_EQ(LineAt(opened, 21500, ";\r\n"), "ATDT*161718##;\r\n");
    EXPECT_EQ(headless::Text(dialog, res::kIdcSendStatus), "メッセージ送信中");
    EXPECT_EQ(LineAt(opened, 33500, "\r\n"), "ATH0\r\n");
    EXPECT_TRUE(dialog.IsEnded());
  });
  backend_.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
  headless::Click(form, res::kIdcSend);

  // Shut-down flushes the pending line into a new bell.log.
  backend_.OnMainLoop = [&] { headless::Command(*app_->Frame(), res::kCmdExit); };
  app_->Run();
  const std::string log = files::ReadWholeFile(folder_ / "bell.log").value_or("<no bell.log>");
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
    CBeeplineView& form = StartAndTick();
    ModemUntil("ATZ2\r\n");
    modem_.Answer(c.resetAnswer);
    headless::Type(form, res::kIdcNumber, "0312345678");
    headless::Type(form, res::kIdcMessage, "ABC");

    backend_.OnDialog(res::kIddSendSequence, [&](window::Window& dialog) {
      const std::int64_t opened = backend_.NowMs();
      EXPECT_EQ(LineAt(opened, 3500, ";\r\n"), "ATDP0312345678;\r\n");
      modem_.Answer("ATDP0312345678;\r\r\nBUSY\r\n");
      if (c.talks) {
        backend_.Advance(100);
        EXPECT_EQ(ModemUntil("\r\n"), "ATH0\r\n");
        EXPECT_TRUE(dialog.IsEnded());
      } else {
        EXPECT_EQ(LineAt(opened, 21500, ";\r\n"), "ATDT*161718##;\r\n");
        EXPECT_EQ(LineAt(opened, 33500, "\r\n"), "ATH0\r\n");
      }
    });
    if (c.talks) {
      backend_.ExpectMessage("モデムが BUSY を返しました。\n送信を中止します。",
                             MessageKind::kExclamation);
      backend_.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
    } else {
      backend_.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
    }
    headless::Click(form, res::kIdcSend);
    backend_.VerifyExpectationsMet();
    EXPECT_EQ(app_->PendingLogLines().size(), c.talks ? 0u : 1u);
    app_->Frame()->Close();
    app_.reset();
  }
}

}  // namespace
}  // namespace beepline
