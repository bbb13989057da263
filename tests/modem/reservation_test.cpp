/*
 * Plays the reserved send from the time dialog to its end on a headless backend with a clock of
 * its own. A test queues dialog scripts and expected messages, then calls Reserve(), which runs
 * the flow through ReserveAndSend and records the host callbacks in events_. The flow passes the
 * time dialog, the caution and the wait, where a tick every ten seconds looks for the chosen
 * minute, and then sends. The tests read the outcome, the order of events_ and what is left in
 * settings_.
 */
#include "modem/reservation.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/settings_store.h"
#include "platform/clock/clock.h"
#include "platform/headless/headless_backend.h"
#include "resources/reservation_resources.h"
#include "support/test_text.h"

namespace beepline {
namespace {

using window::MessageKind;
using window::Window;

constexpr const char* kCancelled = "送信をキャンセルしました。";
constexpr const char* kDone = "送信処理を終了しました。";
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// 1'700'000'000 is 20 s into a minute, in every time zone.
constexpr std::time_t kTwentyPast = 1'700'000'000;
// Five seconds before the minute ends, so a tick ten seconds later lands at :05 of the next one.
constexpr std::time_t kFiftyFivePast = kTwentyPast + 35;

// Reads the backend's clock, so that "now" in a test agrees with the flow's. stoi works in base
// 10: a padded "09" gives 9, and edit texts built from it have no leading zero.
int LocalNumber(const char* format) { return std::stoi(platform::FormatLocalNow(format)); }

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

// The flow with the program around it played by the test: what it does to
// the main window and when it sends, in order.
class ReservationTest : public testing::Test {
 protected:
  // The default argument lets TEST_F build the fixture without arguments, while a derived fixture
  // can pass another start second.
  explicit ReservationTest(std::time_t start = kTwentyPast)
      : backend_(start), settings_(DefaultSettings()) {}

  // sendResult is what the send callback hands back to the flow. The callbacks may hold references
  // to it because they run before ReserveAndSend returns.
  ReservationOutcome Reserve(int sendResult = window::kIdOk) {
    ReservationHost host{settings_,
                         nullptr,
                         [&] { events_.push_back("minimise"); },
                         [&] { events_.push_back("restore"); },
                         [&] { events_.push_back("exit"); },
                         [&] {
                           // NowMs() counts from the start of the backend, so a send on the first
                           // tick reads 10000.
                           events_.push_back("send at " + std::to_string(backend_.NowMs()));
                           return sendResult;
                         }};
    const ReservationOutcome outcome = ReserveAndSend(host);
    backend_.VerifyExpectationsMet();
    return outcome;
  }

  // The time dialog confirms hour:minute as typed; the caution answers OK.
  void ChooseTime(int hour, int minute) {
    // Captured by value: the script runs later, inside Reserve(), when this call's hour and minute
    // are gone.
    backend_.OnDialog(res::kIddReserveSettings, [=](Window& w) {
      headless::Retype(w, res::kIdcReserveHour, std::to_string(hour));
      headless::Retype(w, res::kIdcReserveMinute, std::to_string(minute));
      headless::Click(w, window::kIdOk);
    });
  }
  void AcceptCaution(bool noMore = false) {
    backend_.OnDialog(res::kIddReserveCaution, [=](Window& w) {
      if (noMore) headless::Click(w, res::kIdcCautionNoMore);
      headless::Click(w, window::kIdOk);
    });
  }
  // Takes the minute as it is at this call. If the clock leaves that minute before the first tick,
  // the wait lasts nearly a day.
  void ChooseNow() { ChooseTime(LocalNumber("%H"), LocalNumber("%M")); }

  headless::HeadlessBackend backend_;
  AppSettings settings_;
  std::vector<std::string> events_;
};

TEST_F(ReservationTest, TheTimeDialogProposesNowOrTheStoredTime) {
  struct Row {
    std::int16_t saveTime;
    std::string hour, minute;
  };
  settings_.Hour = 7;
  settings_.Minuth = 3;
  // With SaveTime 0 the stored 7:03 is passed over for the clock's time; with 1 it shows as "7"
  // and "3", unpadded.
  const Row rows[] = {
      {0, std::to_string(LocalNumber("%H")), std::to_string(LocalNumber("%M"))},
      {1, "7", "3"},
  };
  for (const Row& row : rows) {
    settings_.SaveTime = row.saveTime;
    backend_.OnDialog(res::kIddReserveSettings, [&](Window& w) {
      EXPECT_EQ(w.GetText(res::kIdcReserveHour), row.hour);
      EXPECT_EQ(w.GetText(res::kIdcReserveMinute), row.minute);
      EXPECT_EQ(w.GetCheck(res::kIdcReserveSaveTime), row.saveTime);
      headless::Escape(w);
    });
    EXPECT_EQ(Reserve(), ReservationOutcome::kNotReserved);
  }
  EXPECT_TRUE(events_.empty());
  // Escape must not write the proposed current hour over the stored one.
  EXPECT_EQ(settings_.Hour, 7);
}

// Every refusal: its message, the focus, the dialog open and the other
// field and the switches as typed.
TEST_F(ReservationTest, TheTimeDialogRefusesBadHoursAndMinutes) {
  struct Row {
    const char* hour;
    const char* minute;
    const char* message;
    int focus;
  };
  // The hour is checked first: with "x" and "99" both fields are bad, and the message and focus
  // are the hour's.
  const Row rows[] = {
      {"24", "0", "0 から 23 迄の整数を入力してください。", res::kIdcReserveHour},
      {"", "0", "整数を入力してください。", res::kIdcReserveHour},
      {"x", "99", "整数を入力してください。", res::kIdcReserveHour},
      {"12", "60", "0 から 59 迄の整数を入力してください。", res::kIdcReserveMinute},
      {"12", "-1", "0 から 59 迄の整数を入力してください。", res::kIdcReserveMinute},
  };
  settings_.SaveTime = 1;
  settings_.Hour = 25;  // a hand-edited file: shown, refused only on OK
  backend_.OnDialog(res::kIddReserveSettings, [&](Window& w) {
    EXPECT_EQ(w.GetText(res::kIdcReserveHour), "25");
    backend_.ExpectMessage("0 から 23 迄の整数を入力してください。", MessageKind::kExclamation);
    headless::Click(w, window::kIdOk);
    // Ticked once, before the loop: all five refusals must leave it so, and Cancel must not carry
    // it into settings_.AppEnd.
    headless::Click(w, res::kIdcReserveAppEnd);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.hour) + ":" + row.minute);
      headless::Retype(w, res::kIdcReserveHour, row.hour);
      headless::Retype(w, res::kIdcReserveMinute, row.minute);
      backend_.ExpectMessage(row.message, MessageKind::kExclamation);
      headless::Click(w, window::kIdOk);
      EXPECT_FALSE(w.IsEnded());
      EXPECT_EQ(w.Focus(), row.focus);
      EXPECT_EQ(headless::Text(w, res::kIdcReserveHour), row.hour);
      EXPECT_EQ(headless::Text(w, res::kIdcReserveMinute), row.minute);
      EXPECT_EQ(w.GetCheck(res::kIdcReserveAppEnd), 1);
    }
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(Reserve(), ReservationOutcome::kNotReserved);
  EXPECT_EQ(settings_.Hour, 25);
  EXPECT_EQ(settings_.AppEnd, 0);
}

TEST_F(ReservationTest, AtTheCurrentMinuteTheFirstTickSends) {
  ChooseNow();
  AcceptCaution();
  // The script only looks and returns; the wait stays open until the tick at 10 s, :30 of the same
  // minute, ends it. The chosen time is already in settings_ by then.
  backend_.OnDialog(res::kIddReserveWait, [&](Window& w) {
    EXPECT_EQ(headless::Text(w, res::kIdcReserveWaitTime),
              FormatReservedTime(settings_.Hour, settings_.Minuth));
    events_.push_back("waiting");
  });
  backend_.ExpectMessage(kDone, MessageKind::kInformation);
  EXPECT_EQ(Reserve(), ReservationOutcome::kSent);
  EXPECT_EQ(events_, (std::vector<std::string>{"minimise", "waiting", "send at 10000", "restore"}));
  EXPECT_EQ(settings_.DispMessage, 0);
}

class ReservationLateInTheMinuteTest : public ReservationTest {
 protected:
  ReservationLateInTheMinuteTest() : ReservationTest(kFiftyFivePast) {}
};

// The first tick falls into the next minute: the same minute tomorrow.
TEST_F(ReservationLateInTheMinuteTest, AtTheCurrentMinuteAMissedFirstTickWaitsADay) {
  ChooseNow();
  AcceptCaution();
  // No script closes the wait, so it runs for nearly a day on the backend's clock, and the limit
  // on modal time has to be longer than that.
  backend_.ModalTimeLimitMs = 2 * kDayMs;
  backend_.ExpectMessage(kDone, MessageKind::kInformation);
  EXPECT_EQ(Reserve(), ReservationOutcome::kSent);
  ASSERT_EQ(events_.size(), 3u);
  // The minute comes round 55 s short of a day; the first tick in it is 5 s later.
  EXPECT_EQ(events_[1], "send at " + std::to_string(kDayMs - 50'000));
}

TEST_F(ReservationTest, OneMinuteBeforeNowWaitsAlmostADayAndSendsNothingBefore) {
  // That minute began 80 s before the start: the 20 s already gone of this one and 60 s more.
  const std::time_t earlier = kTwentyPast - 60;
  ChooseTime(std::stoi(platform::FormatLocalTime(earlier, "%H")),
             std::stoi(platform::FormatLocalTime(earlier, "%M")));
  AcceptCaution();
  backend_.ModalTimeLimitMs = 2 * kDayMs;
  backend_.ExpectMessage(kDone, MessageKind::kInformation);
  EXPECT_EQ(Reserve(), ReservationOutcome::kSent);
  // The reserved minute comes round 80 s short of a day, on a tick.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "minimise", "send at " + std::to_string(kDayMs - 80'000), "restore"}));
}

TEST_F(ReservationTest, TheCautionShowsUntilItsBoxIsTickedOnce) {
  struct Row {
    std::int16_t dispMessage;
    bool shown;
    bool tick;
    bool escape;
    std::int16_t after;
  };
  // Esc on the caution loses the tick, not the reservation: the third row still reaches the wait
  // dialog.
  const Row rows[] = {
      {0, true, false, false, 0},
      {0, true, true, false, 1},
      {0, true, true, true, 0},  // Esc: the box does not count
      {1, false, false, false, 1},
  };
  for (const Row& row : rows) {
    settings_.DispMessage = row.dispMessage;
    ChooseNow();
    bool shown = false;
    if (row.shown) {
      backend_.OnDialog(res::kIddReserveCaution, [&](Window& w) {
        shown = true;
        if (row.tick) headless::Click(w, res::kIdcCautionNoMore);
        if (row.escape) {
          headless::Escape(w);
        } else {
          headless::Click(w, window::kIdOk);
        }
      });
    }
    // Escaping the wait gives every row the same outcome, so only the shown flag tells whether the
    // caution appeared.
    backend_.OnDialog(res::kIddReserveWait, [](Window& w) { headless::Escape(w); });
    EXPECT_EQ(Reserve(), ReservationOutcome::kWaitCancelled);
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(settings_.DispMessage, row.after);
  }
}

TEST_F(ReservationTest, EndingsOfTheSend) {
  struct Row {
    const char* name;
    std::int16_t appEnd;
    int sendResult;
    const char* message;
    MessageKind kind;
    ReservationOutcome outcome;
    std::vector<std::string> tail;
  };
  // AppEnd ends the program only after a send that returned kIdOk, and then without the closing
  // message. After a cancel or a failure the window is restored even with AppEnd set.
  const Row rows[] = {
      {"sent", 0, window::kIdOk, kDone, MessageKind::kInformation, ReservationOutcome::kSent,
       {"restore"}},
      {"sent, then end", 1, window::kIdOk, nullptr, MessageKind::kPlain,
       ReservationOutcome::kSent, {"exit"}},
      {"cancelled, end asked for", 1, window::kIdCancel, kCancelled, MessageKind::kStop,
       ReservationOutcome::kSendFailed, {"restore"}},
      {"failed", 0, -1, kCancelled, MessageKind::kStop, ReservationOutcome::kSendFailed,
       {"restore"}},
  };
  settings_.DispMessage = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // events_ and the clock carry over between rows. A send leaves the clock at :30, and (80 - 30)
    // % 60 moves it 50 s on to :20; taking 80 instead of 20 keeps the difference from going
    // negative.
    events_.clear();
    // Each row starts 20 s into a minute, so that its first tick sends.
    backend_.Advance((80 - LocalNumber("%S")) % 60 * 1000);
    settings_.AppEnd = row.appEnd;
    backend_.OnDialog(res::kIddReserveSettings, [&](Window& w) {
      EXPECT_EQ(w.GetCheck(res::kIdcReserveAppEnd), row.appEnd);
      headless::Click(w, window::kIdOk);
    });
    if (row.message) backend_.ExpectMessage(row.message, row.kind);
    EXPECT_EQ(Reserve(row.sendResult), row.outcome);
    ASSERT_EQ(events_.size(), 2 + row.tail.size());
    EXPECT_EQ(events_.back(), row.tail.back());
  }
}

TEST_F(ReservationTest, CancellingTheWaitSendsNothingAndStaysMinimisedWithTheNewTime) {
  settings_.DispMessage = 1;
  ChooseTime(9, 5);
  backend_.OnDialog(res::kIddReserveWait, [&](Window& w) {
    EXPECT_EQ(headless::Text(w, res::kIdcReserveWaitTime), "09:05");
    // Several ticks pass in this minute, and none of them may send.
    backend_.Advance(60'000);
    headless::Click(w, window::kIdCancel);
  });
  EXPECT_EQ(Reserve(), ReservationOutcome::kWaitCancelled);
  EXPECT_EQ(events_, (std::vector<std::string>{"minimise"}));
  // The new time is stored before the wait begins, so cancelling keeps it.
  EXPECT_EQ(settings_.Hour, 9);
  EXPECT_EQ(settings_.Minuth, 5);
}

TEST_F(ReservationTest, WithoutATimerTheReservationIsDropped) {
  settings_.DispMessage = 1;
  ChooseNow();
  // Without the timer no tick can come, so the flow gives up with the outcome of a cancelled wait
  // and leaves the window minimised.
  backend_.RefuseTimer(res::kTimerReserve);
  backend_.ExpectMessage("ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。\n時刻表示できません。",
                         MessageKind::kExclamation);
  EXPECT_EQ(Reserve(), ReservationOutcome::kWaitCancelled);
  EXPECT_EQ(events_, (std::vector<std::string>{"minimise"}));
}

}  // namespace
}  // namespace beepline
