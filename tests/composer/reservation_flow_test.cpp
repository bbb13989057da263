// The reserve button all the way: the time, the caution, the wait with the
// main window minimised, the send on the modem, the log line and the ending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/private_profile.h"
#include "platform/window/forced_shutdown.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/reservation_resources.h"
#include "resources/send_resources.h"
#include "send/reservation.h"
#include "send/reserve_wait_dlg.h"
#include "support/port_holder.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using window::MessageKind;
using window::Window;

constexpr const char* kDone = "送信処理を終了しました。";
constexpr const char* kCancelled = "送信をキャンセルしました。";
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr const char* kWholeSend = "ATDP0312345678;\r\nATDT*111213##;\r\nATH0\r\n";

int LocalNumber(const char* format) { return std::stoi(platform::FormatLocalNow(format)); }

class ReservationFlowTest : public test::ComposerFixture {
 protected:
  // The program with reserved sending on (service: more lines of [Service],
  // sections: further sections), the first tick past, a number and a
  // message typed, and the clock 20 s into its minute.
  CBeeplineView& Ready(const std::string& service = "", const std::string& sections = "") {
    constexpr int kSecond = 20;
    CBeeplineView& form = StartAndTick("[Service]\nReservation=1\n" + service + sections);
    ModemUntil("ATZ2\r\n");
    EXPECT_TRUE(test::IsVisible(form, res::kIdcReserve));
    headless::Type(form, res::kIdcNumber, "0312345678");
    headless::Type(form, res::kIdcMessage, "ｱｲｳ");
    m_backend.Advance((60 + kSecond - LocalNumber("%S")) % 60 * 1000);
    return form;
  }

  // The time dialog confirms what it proposes, or hour:minute when given.
  void ConfirmTime(int hour = -1, int minute = -1, bool appEnd = false) {
    m_backend.OnDialog(res::kIddReserveSettings, [=](Window& w) {
      if (hour >= 0) headless::Retype(w, res::kIdcReserveHour, std::to_string(hour));
      if (minute >= 0) headless::Retype(w, res::kIdcReserveMinute, std::to_string(minute));
      if (appEnd != (w.GetCheck(res::kIdcReserveAppEnd) == 1)) {
        headless::Click(w, res::kIdcReserveAppEnd);
      }
      headless::Click(w, window::kIdOk);
    });
  }
  void AcceptCaution() {
    m_backend.OnDialog(res::kIddReserveCaution, [](Window& w) { headless::Enter(w); });
  }
  // The send sequence: notes when it opened (and whether the main window was
  // minimised then), then is cancelled when asked.
  // The send begins when the port is taken for it.
  void WatchSend(bool cancel = false) {
    m_backend.OnDialog(res::kIddLineTurn, [this](Window&) {
      m_sendOpenedMs = m_backend.NowMs();
      EXPECT_EQ(Modem(), "ATZ2\r\n")
          << "nothing but the reset may go out before the reserved minute";
    });
    m_backend.OnDialog(res::kIddSendSequence, [this, cancel](Window& w) {
      m_minimisedDuringSend = test::IsMinimized(*m_app->Frame());
      EXPECT_EQ(Modem(), "");
      if (cancel) headless::Click(w, window::kIdCancel);
    });
  }

  std::int64_t m_sendOpenedMs = -1;
  bool m_minimisedDuringSend = false;
};

TEST_F(ReservationFlowTest, AtTheCurrentMinuteItSendsAtTheFirstTickAndComesBack) {
  CBeeplineView& form = Ready();
  ConfirmTime();
  AcceptCaution();
  bool minimisedWhileWaiting = false;
  std::int64_t waitOpenedMs = -1;
  m_backend.OnDialog(res::kIddReserveWait, [&](Window& w) {
    waitOpenedMs = m_backend.NowMs();
    minimisedWhileWaiting = test::IsMinimized(*m_app->Frame());
    EXPECT_EQ(w.GetText(res::kIdcReserveWaitTime),
              FormatReservedTime(LocalNumber("%H"), LocalNumber("%M")));
  });
  WatchSend();
  m_backend.ExpectMessage(kDone, MessageKind::kInformation);
  headless::Click(form, res::kIdcReserve);
  m_backend.VerifyExpectationsMet();

  EXPECT_TRUE(minimisedWhileWaiting);
  EXPECT_EQ(m_sendOpenedMs - waitOpenedMs, 10'000);
  EXPECT_TRUE(m_minimisedDuringSend);
  EXPECT_FALSE(test::IsMinimized(*m_app->Frame()));
  EXPECT_EQ(ModemUntil("ATH0\r\n"), kWholeSend);
  ASSERT_EQ(LoggedLines().size(), 1u);
  EXPECT_NE(LoggedLines()[0].find(test::Sj("ｱｲｳ(*111213##)")), std::string::npos);
  // The message box came after the window was back: it is the last thing shown.
  EXPECT_EQ(m_backend.Messages().back().text, kDone);
}

// Nothing goes out during the wait; the send starts with the reserved
// minute, tomorrow.
TEST_F(ReservationFlowTest, OneMinuteBeforeNowWaitsAlmostADay) {
  CBeeplineView& form = Ready();
  m_backend.ModalTimeLimitMs = 2 * kDayMs;
  const std::time_t earlier = platform::Now() - 60;
  ConfirmTime(std::stoi(platform::FormatLocalTime(earlier, "%H")),
              std::stoi(platform::FormatLocalTime(earlier, "%M")));
  AcceptCaution();
  const std::int64_t clickedMs = m_backend.NowMs();
  WatchSend();
  m_backend.ExpectMessage(kDone, MessageKind::kInformation);
  headless::Click(form, res::kIdcReserve);
  EXPECT_EQ(m_sendOpenedMs - clickedMs, kDayMs - 80'000);
}

TEST_F(ReservationFlowTest, TheCautionShowsUntilItsBoxIsTickedOnce) {
  struct Row {
    const char* profile;
    bool shown;
    bool tick;
    std::int16_t after;
  };
  const Row rows[] = {
      {"", true, false, 0},
      {"", true, true, 1},
      {"DispMessage=1\n", false, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    CBeeplineView& form = Ready(row.profile);
    ConfirmTime();
    bool shown = false;
    if (row.shown) {
      m_backend.OnDialog(res::kIddReserveCaution, [&](Window& w) {
        shown = true;
        if (row.tick) headless::Click(w, res::kIdcCautionNoMore);
        headless::Click(w, window::kIdOk);
      });
    }
    m_backend.OnDialog(res::kIddReserveWait, [](Window& w) { headless::Escape(w); });
    headless::Click(form, res::kIdcReserve);
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(Settings().DispMessage, row.after);
    m_app->Frame()->Close();
  }
}

// AppEnd 1 and a send that went out: the program ends through its own
// shut-down, so the new time is in the file; no message is shown.
TEST_F(ReservationFlowTest, WithAppEndACompletedSendEndsTheProgramAndSavesTheTime) {
  CBeeplineView& form = Ready("DispMessage=1\n");
  const int hour = LocalNumber("%H");
  const int minute = LocalNumber("%M");
  ConfirmTime(hour, minute, true);
  WatchSend();
  m_backend.OnMainLoop = [&] { headless::Click(form, res::kIdcReserve); };
  m_app->Run();
  EXPECT_FALSE(m_app->View()->IsCreated());  // the program has ended
  EXPECT_EQ(ModemUntil("ATH0\r\n"), kWholeSend);
  const profile::IniDocument ini = profile::PrivateProfile(ProfilePath()).Read();
  EXPECT_EQ(ini.ReadInt("PreContract", "Hour", -1), hour);
  EXPECT_EQ(ini.ReadInt("PreContract", "Minuth", -1), minute);
  EXPECT_EQ(ini.ReadInt("PreContract", "AppEnd", -1), 1);
  EXPECT_TRUE(files::ReadWholeFile(m_folder / "bell.log").has_value());
}

// AppEnd 1 but the send was cancelled: the program stays, restored.
TEST_F(ReservationFlowTest, WithAppEndACancelledSendKeepsTheProgramRunning) {
  CBeeplineView& form = Ready("DispMessage=1\n", "[PreContract]\nAppEnd=1\n");
  ConfirmTime(-1, -1, true);
  WatchSend(true);
  m_backend.ExpectMessage(kCancelled, MessageKind::kStop);
  headless::Click(form, res::kIdcReserve);
  m_backend.RunPending();
  EXPECT_TRUE(m_app->View()->IsCreated());  // the form is still there
  EXPECT_FALSE(test::IsMinimized(*m_app->Frame()));
  EXPECT_TRUE(m_app->PendingLogLines().empty());
  EXPECT_TRUE(LoggedLines().empty());
  m_app->Frame()->Close();
}

// AppEnd 1 and a busy paging centre, as a modem that answers tells it: the
// call is hung up, the program stays and shows why, and nothing is logged.
TEST_F(ReservationFlowTest, WithAppEndABusyCentreKeepsTheProgramRunningAndSaysSo) {
  CBeeplineView& form = Ready("DispMessage=1\n", "[PreContract]\nAppEnd=1\n");
  TakePortForSend("ATZ2\r\r\nOK\r\n");
  ConfirmTime(-1, -1, true);
  m_backend.OnDialog(res::kIddSendSequence, [&](Window& w) {
    m_backend.Advance(3500);
    EXPECT_EQ(ModemUntil(";\r\n"), "ATDP0312345678;\r\n");
    m_modem.Answer("ATDP0312345678;\r\r\nBUSY\r\n");
    m_backend.Advance(200);
    EXPECT_TRUE(w.IsEnded());
  });
  m_backend.ExpectMessage("モデムが BUSY を返しました。\n送信を中止します。",
                          MessageKind::kExclamation);
  m_backend.ExpectMessage(kCancelled, MessageKind::kStop);
  headless::Click(form, res::kIdcReserve);
  m_backend.RunPending();
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(Modem(), "ATH0\r\n");
  EXPECT_TRUE(m_app->View()->IsCreated());
  EXPECT_FALSE(test::IsMinimized(*m_app->Frame()));
  EXPECT_TRUE(m_app->PendingLogLines().empty());
  EXPECT_TRUE(LoggedLines().empty());
  m_app->Frame()->Close();
}

// The reserved minute comes while a page of the queue is on the line: the
// send waits for it and goes right after it, at the next look at the port,
// the modem's reset and its 2 s.
TEST_F(ReservationFlowTest, AtAMinuteWhenAJobIsOnTheLineItGoesRightAfterIt) {
  CBeeplineView& form = Ready("DispMessage=1\n");
  ConfirmTime();
  test::PortHolder onLine(m_modem.SlaveName(), "beepline-send");
  ASSERT_TRUE(onLine.Holding());
  std::int64_t turnOpenedMs = -1;
  std::int64_t sequenceOpenedMs = -1;
  m_backend.OnDialog(res::kIddLineTurn, [&](Window& turn) {
    turnOpenedMs = m_backend.NowMs();
    EXPECT_EQ(headless::Text(turn, res::kIdcLineTurnStatus), "他のﾍﾟｰｼﾞを送信中");
    m_backend.Advance(7000);
    EXPECT_EQ(Modem(), "");
    onLine.Release();
  });
  m_backend.OnDialog(res::kIddSendSequence, [&](Window&) { sequenceOpenedMs = m_backend.NowMs(); });
  m_backend.ExpectMessage(kDone, MessageKind::kInformation);
  headless::Click(form, res::kIdcReserve);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(sequenceOpenedMs - turnOpenedMs, 7000 + 500 + 2000);
  EXPECT_EQ(ModemUntil("ATH0\r\n"), "ATZ2\r\n" + std::string(kWholeSend));
  EXPECT_EQ(LoggedLines().size(), 1u);
}

TEST_F(ReservationFlowTest, CancellingTheWaitSendsNothingAndStaysMinimised) {
  CBeeplineView& form = Ready("DispMessage=1\n");
  ConfirmTime(19, 40);
  m_backend.OnDialog(res::kIddReserveWait, [&](Window& w) {
    EXPECT_EQ(headless::Text(w, res::kIdcReserveWaitTime), "19:40");
    m_backend.Advance(120'000);
    headless::Click(w, window::kIdCancel);
  });
  headless::Click(form, res::kIdcReserve);
  EXPECT_TRUE(test::IsMinimized(*m_app->Frame()));
  EXPECT_EQ(Modem(), "");
  EXPECT_EQ(Settings().Hour, 19);
  EXPECT_EQ(Settings().Minuth, 40);
  m_app->Frame()->Close();
}

TEST_F(ReservationFlowTest, CancellingTheTimeDialogChangesNothing) {
  CBeeplineView& form = Ready("", "[PreContract]\nHour=7\nMinuth=3\nSaveTime=1\n");
  m_backend.OnDialog(res::kIddReserveSettings, [](Window& w) {
    EXPECT_EQ(headless::Text(w, res::kIdcReserveHour), "7");
    EXPECT_EQ(headless::Text(w, res::kIdcReserveMinute), "3");
    headless::Retype(w, res::kIdcReserveHour, "8");
    headless::Escape(w);
  });
  headless::Click(form, res::kIdcReserve);
  EXPECT_FALSE(test::IsMinimized(*m_app->Frame()));
  EXPECT_EQ(Settings().Hour, 7);
  m_app->Frame()->Close();
}

// SIGTERM while the reservation waits: the normal shut-down, nothing sent.
TEST_F(ReservationFlowTest, ASignalWhileWaitingShutsDownAndSendsNothing) {
  CBeeplineView& form = Ready("DispMessage=1\n");
  ConfirmTime(9, 5);
  m_backend.OnDialog(res::kIddReserveWait, [&](Window&) {
    m_backend.Advance(30'000);
    window::BeginForcedShutdown();
  });
  m_backend.OnMainLoop = [&] { headless::Click(form, res::kIdcReserve); };
  m_app->Run();
  window::ResetForcedShutdown();
  EXPECT_EQ(Modem(), "");
  const profile::IniDocument ini = profile::PrivateProfile(ProfilePath()).Read();
  EXPECT_EQ(ini.ReadInt("PreContract", "Hour", -1), 9);
  EXPECT_EQ(ini.ReadInt("PreContract", "Minuth", -1), 5);
}

}  // namespace
}  // namespace beepline
