/*
 * Drives one page through RunOneSend over a pseudo-terminal, once to its end and once cancelled in
 * the sequence dialog, then compares the result, the closing message box and the log file. Each
 * case builds its own backend, session, line and log folder, so nothing carries over between them.
 * Dialog handler and expected message are set before the run that meets them.
 */
#include "send/one_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/dialogs/line_messages.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/send_resources.h"
#include "session/settings_store.h"
#include "support/pty.h"
#include "support/send_log_lines.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using window::MessageKind;

// The road of one send with the final messages its caller chose, as the
// reserved send will use it; the send command's own messages are covered
// through the form.
TEST(OneSend, EndsWithTheCallersMessageAndLogsOnlyWhatWentOut) {
  // The first message closes a send that went out, the second a cancelled one.
  const FinalMessages reserved{{"送信処理を終了しました。", MessageKind::kInformation},
                               {"予約送信を中止しました。", MessageKind::kExclamation}};
  struct Case {
    const char* name;
    bool cancel;
    SendResult result;
    const char* message;
    MessageKind kind;
  };
  const Case cases[] = {
      {"sent", false, SendResult::kSent, "送信処理を終了しました。", MessageKind::kInformation},
      {"cancelled", true, SendResult::kCancelled, "予約送信を中止しました。",
       MessageKind::kExclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headless::HeadlessBackend backend;
    test::Pty pty;
    Session session;
    Load(profile::IniDocument(), session.settings);
    session.send.PagerNumber = "0312345678";
    session.send.MessageText = test::Sj("ｱｲｳ");
    session.send.NttGroup = NttPagerGroup::kBusiness;
    LineMessageBoxes lineMessages;
    CommLine line(session.settings, session.hangUpWait, lineMessages, pty.PortsWithPtyAt(0));
    ASSERT_EQ(line.Open(), 1);
    test::TempFolder folder("one-send");
    SendLog log(folder.Path() / "bell.log", session.pendingLog);

    if (c.cancel) {
      backend.OnDialog(res::kIddSendSequence,
                       [](window::Window& dialog) { headless::Click(dialog, window::kIdCancel); });
    }
    backend.ExpectMessage(c.message, c.kind);
    // The last field is filler: RunOneSend must replace it with the code string, or the check of
    // the logged line's ending fails.
    const LogEntry entry{RecipientColumn("0312345678", std::nullopt, 0), "NTT  ",
                         session.send.MessageText, "left for the road to fill"};
    EXPECT_EQ(RunOneSend(session, line, log, entry, nullptr, reserved), c.result);
    backend.VerifyExpectationsMet();

    // A send that went out is in the log at once; nothing waits.
    EXPECT_TRUE(session.pendingLog.empty());
    const std::vector<std::string> logged = test::LinesOfLog(log.Path());
    if (c.cancel) {
      EXPECT_TRUE(logged.empty());
    } else {
      // Asserted, not just expected, because the next line indexes the first entry.
      ASSERT_EQ(logged.size(), 1u);
      // The katakana become the digit pairs 11, 12 and 13 between * and ##, logged in brackets
      // after the message.
      EXPECT_TRUE(logged[0].ends_with(test::Sj("ｱｲｳ(*111213##)\n"))) << test::U8(logged[0]);
    }
  }
}

}  // namespace
}  // namespace beepline
