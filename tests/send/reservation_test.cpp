#include "send/reserve_caution_dlg.h"
#include "send/reserve_settings_dlg.h"
#include "send/reserve_wait_dlg.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/clock/clock.h"
#include "platform/headless/headless_backend.h"
#include "resources/reservation_resources.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using window::MessageKind;
using window::Window;

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// 1'700'000'000 is 20 s into a minute, in every time zone.
constexpr std::time_t kTwentyPast = 1'700'000'000;
constexpr std::time_t kFiftyFivePast = kTwentyPast + 35;

TEST(ReservedTimeTest, HourAndMinuteInTwoDigits) {
  struct Row {
    int hour, minute;
    const char* text;
  };
  for (const Row& row : {Row{9, 5, "09:05"}, Row{19, 40, "19:40"}, Row{0, 0, "00:00"},
                         Row{23, 59, "23:59"}, Row{10, 9, "10:09"}}) {
    EXPECT_EQ(FormatReservedTime(row.hour, row.minute), row.text);
  }
}

class ReservationDialogsTest : public testing::Test {
 protected:
  explicit ReservationDialogsTest(std::time_t start = kTwentyPast) : m_backend(start) {}

  // Runs the waiting window for hour:minute; how long it waited until it
  // ended with OK (virtual ms), or -1.
  std::int64_t WaitFor(int hour, int minute) {
    m_backend.ModalTimeLimitMs = 2 * kDayMs;
    CReserveWaitDlg wait(static_cast<std::int16_t>(hour), static_cast<std::int16_t>(minute));
    const std::int64_t start = m_backend.NowMs();
    return wait.DoModal() == window::kIdOk ? m_backend.NowMs() - start : -1;
  }
  std::int64_t WaitForMinuteOf(std::time_t when) {
    return WaitFor(std::stoi(platform::FormatLocalTime(when, "%H")),
                   std::stoi(platform::FormatLocalTime(when, "%M")));
  }

  headless::HeadlessBackend m_backend;
};

// Every refusal: its message, the focus, the dialog open, the other field
// and the switches as typed; and an hour of 25 from a hand-edited file shows
// as it is until the user confirms it.
TEST_F(ReservationDialogsTest, TheTimeDialogRefusesBadHoursAndMinutes) {
  struct Row {
    const char* hour;
    const char* minute;
    const char* message;
    int focus;
  };
  const Row rows[] = {
      {"24", "0", "0 から 23 迄の整数を入力してください。", res::kIdcReserveHour},
      {"99999", "0", "0 から 23 迄の整数を入力してください。", res::kIdcReserveHour},
      {"12", "65536", "0 から 59 迄の整数を入力してください。", res::kIdcReserveMinute},
      {"", "0", "整数を入力してください。", res::kIdcReserveHour},
      {"x", "99", "整数を入力してください。", res::kIdcReserveHour},
      {"12", "60", "0 から 59 迄の整数を入力してください。", res::kIdcReserveMinute},
      {"12", "-1", "0 から 59 迄の整数を入力してください。", res::kIdcReserveMinute},
  };
  CReserveSettingsDlg dialog(ReserveTime{25, 7, 0, 1});
  m_backend.OnDialog(res::kIddReserveSettings, [&](Window& w) {
    EXPECT_EQ(w.GetText(res::kIdcReserveHour), "25");
    EXPECT_EQ(w.GetText(res::kIdcReserveMinute), "7");
    EXPECT_EQ(w.GetCheck(res::kIdcReserveSaveTime), 1);
    m_backend.ExpectMessage("0 から 23 迄の整数を入力してください。", MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    headless::Click(w, res::kIdcReserveAppEnd);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.hour) + ":" + row.minute);
      headless::Retype(w, res::kIdcReserveHour, row.hour);
      headless::Retype(w, res::kIdcReserveMinute, row.minute);
      m_backend.ExpectMessage(row.message, MessageKind::kExclamation);
      headless::Click(w, window::kIdOk);
      EXPECT_FALSE(w.IsEnded());
      EXPECT_EQ(w.Focus(), row.focus);
      EXPECT_EQ(headless::Text(w, res::kIdcReserveHour), row.hour);
      EXPECT_EQ(headless::Text(w, res::kIdcReserveMinute), row.minute);
      EXPECT_EQ(w.GetCheck(res::kIdcReserveAppEnd), 1);
    }
    headless::Retype(w, res::kIdcReserveHour, "23");
    headless::Retype(w, res::kIdcReserveMinute, "59");
    headless::Click(w, res::kIdcReserveSaveTime);
    headless::Enter(w);
  });
  ASSERT_EQ(dialog.DoModal(), window::kIdOk);
  EXPECT_EQ(dialog.Values(), (ReserveTime{23, 59, 1, 0}));
  m_backend.VerifyExpectationsMet();
}

// The dialog opens in the hour with its text selected: the hour typed
// replaces the one proposed.
TEST_F(ReservationDialogsTest, TheHourTypedAtOnceReplacesTheProposedOne) {
  CReserveSettingsDlg dialog(ReserveTime{2, 30, 0, 0});
  m_backend.OnDialog(res::kIddReserveSettings, [&](Window& w) {
    EXPECT_EQ(w.Focus(), res::kIdcReserveHour);
    headless::Type(w, res::kIdcReserveHour, "14");
    headless::Enter(w);
  });
  ASSERT_EQ(dialog.DoModal(), window::kIdOk);
  EXPECT_EQ(dialog.Values(), (ReserveTime{14, 30, 0, 0}));
}

TEST_F(ReservationDialogsTest, TheCautionsBoxCountsOnlyWithOk) {
  struct Row {
    bool tick;
    bool escape;
    std::int16_t noMore;
  };
  for (const Row& row : {Row{false, false, 0}, Row{true, false, 1}, Row{true, true, 0}}) {
    CReserveCautionDlg caution;
    m_backend.OnDialog(res::kIddReserveCaution, [&](Window& w) {
      EXPECT_EQ(w.GetCheck(res::kIdcCautionNoMore), 0);
      if (row.tick) headless::Click(w, res::kIdcCautionNoMore);
      if (row.escape) {
        headless::Escape(w);
      } else {
        headless::Enter(w);
      }
    });
    caution.DoModal();
    EXPECT_EQ(caution.NoMore(), row.noMore);
  }
}

TEST_F(ReservationDialogsTest, TheWaitShowsTheTimeAndEndsAtTheFirstTickInsideTheMinute) {
  CReserveWaitDlg wait(9, 5);
  m_backend.OnDialog(res::kIddReserveWait, [&](Window& w) {
    EXPECT_EQ(headless::Text(w, res::kIdcReserveWaitTime), "09:05");
    EXPECT_TRUE(m_backend.HasTimer(w, res::kTimerReserve));
    m_backend.Advance(60'000);
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(wait.DoModal(), window::kIdCancel);
  EXPECT_EQ(FormatReservedTime(19, 40), "19:40");

  // The current minute, 20 s into it: the first tick, 10 s later, ends it.
  EXPECT_EQ(WaitForMinuteOf(platform::Now()), 10'000);
}

TEST_F(ReservationDialogsTest, AMinuteThatHasPassedComesRoundTomorrow) {
  // One minute before now: its next start is 80 s short of a day, on a tick.
  const std::time_t start = platform::Now();
  EXPECT_EQ(WaitForMinuteOf(start - 60), kDayMs - 80'000);
}

class ReservationLateInTheMinuteTest : public ReservationDialogsTest {
 protected:
  ReservationLateInTheMinuteTest() : ReservationDialogsTest(kFiftyFivePast) {}
};

TEST_F(ReservationLateInTheMinuteTest, TheCurrentMinuteMissedByTheFirstTickWaitsADay) {
  // The minute comes round 55 s short of a day; the first tick in it is 5 s later.
  EXPECT_EQ(WaitForMinuteOf(platform::Now()), kDayMs - 50'000);
}

// A tick at hh:59:59 must not take its minute from the next hour: with a
// clock that moves on between readings, hh:00 has long passed.
TEST_F(ReservationDialogsTest, ATickReadsTheHourAndMinuteAtOneInstant) {
  std::time_t lastSecond = kTwentyPast;
  while (platform::FormatLocalTime(lastSecond, "%M:%S") != "59:59") ++lastSecond;
  std::time_t next = lastSecond;
  platform::SetTimeSource([&next] { return next++; });
  CReserveWaitDlg wait(
      static_cast<std::int16_t>(std::stoi(platform::FormatLocalTime(lastSecond, "%H"))), 0);
  m_backend.OnDialog(res::kIddReserveWait, [&](Window& w) {
    m_backend.Advance(10'000);
    EXPECT_FALSE(w.IsEnded());
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(wait.DoModal(), window::kIdCancel);
  platform::SetTimeSource(nullptr);
}

TEST_F(ReservationDialogsTest, WithoutATimerTheWaitEndsCancelled) {
  m_backend.RefuseTimer(res::kTimerReserve);
  m_backend.ExpectMessage("ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。\n時刻表示できません。",
                          MessageKind::kExclamation);
  EXPECT_EQ(WaitForMinuteOf(platform::Now()), -1);
  m_backend.VerifyExpectationsMet();
}

}  // namespace
}  // namespace beepline
