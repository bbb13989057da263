// The simulated pager's window, offscreen, with a screenshot for people to
// look at.
#include "tools/beepline_pager/pager_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QListWidget>

#include "support/test_text.h"

namespace beepline::pager {
namespace {

// How many dots of the screen are lit.
int LitDots(DotMatrix& screen) {
  // The count is of pixels in the rendered widget, so a dot drawn larger than one pixel adds more
  // than one; the tests compare counts only with each other or with a lower bound.
  const QImage image = screen.grab().toImage();
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Dark means lit: qGray runs from 0 (black) to 255, and each pixel below 80 adds one. The
    // background and the unlit dots must stay at 80 or above for a blank screen to count 0.
    for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) < 80;
  }
  return lit;
}

TEST(PagerWindow, ShowsTheLastDeliveredMessageAndListsEveryCall) {
  PagerWindow window(false);
  window.show();
  // Found by type, since findChild without a name takes any match and returns null if there is
  // none.
  DotMatrix* screen = window.findChild<DotMatrix*>();
  QListWidget* calls = window.findChild<QListWidget*>();
  ASSERT_TRUE(screen && calls);
  EXPECT_EQ(LitDots(*screen), 0);

  CallRecord delivered;
  delivered.number = "0312345678";
  delivered.carrier = "NTT DoCoMo";
  delivered.code = "**0535##";
  delivered.display = test::Sj("ｵﾊﾖｳ ﾃﾞﾝﾜｸﾀﾞｻｲ 03-1234-5678");
  delivered.verdict = Verdict::kDelivered;
  window.ShowRecord(delivered, QDateTime(QDate(2026, 12, 20), QTime(14, 30, 5)));
  // Kept as the baseline that the lost call must not change.
  const int lit = LitDots(*screen);
  EXPECT_GT(lit, 100);

  // A call that brought nothing leaves the screen as it was.
  CallRecord lost;
  lost.number = "0398765432";
  lost.verdict = Verdict::kHungUpBeforeCodes;
  window.ShowRecord(lost, QDateTime(QDate(2026, 12, 20), QTime(14, 31, 0)));
  EXPECT_EQ(LitDots(*screen), lit);
  ASSERT_EQ(calls->count(), 2);
  // The newest call is at index 0, with the reason in brackets where a delivered call has its
  // text.
  EXPECT_EQ(calls->item(0)->text(), "2026-12-20 14:31:00  0398765432  (hung up before the codes)");
  EXPECT_EQ(calls->item(1)->text(), "2026-12-20 14:30:05  0312345678  ｵﾊﾖｳ ﾃﾞﾝﾜｸﾀﾞｻｲ 03-1234-5678");

  // Unset gives an empty string, so an ordinary run writes no picture.
  const QString dir = qEnvironmentVariable("BEEPLINE_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(dir + "/pager_window.png"));
  }
}

// A call that failed on the line (busy, no answer, no dial tone, a refused
// dial) is listed with what failed it, and leaves the screen as it was.
TEST(PagerWindow, ListsAFailedCallWithWhatFailedIt) {
  PagerWindow window(false);
  window.show();
  DotMatrix* screen = window.findChild<DotMatrix*>();
  QListWidget* calls = window.findChild<QListWidget*>();
  ASSERT_TRUE(screen && calls);
  CallRecord delivered;
  delivered.number = "0312345678";
  delivered.display = test::Sj("ｵﾊﾖｳ");
  delivered.verdict = Verdict::kDelivered;
  window.ShowRecord(delivered, QDateTime(QDate(2026, 12, 20), QTime(14, 30, 5)));
  const int lit = LitDots(*screen);
  // Fatal, because with 0 here the comparisons in the loop would also pass on a blank screen.
  ASSERT_GT(lit, 0);

  const struct {
    CallOutcome outcome;
    const char* entry;
  } rows[] = {
      {CallOutcome::kBusy, "2026-12-20 14:31:00  0311110001  (not connected: busy)"},
      {CallOutcome::kNoAnswer, "2026-12-20 14:31:00  0311110001  (not connected: no-answer)"},
      {CallOutcome::kNoDialtone, "2026-12-20 14:31:00  0311110001  (not connected: no-dialtone)"},
      {CallOutcome::kError, "2026-12-20 14:31:00  0311110001  (not connected: error)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    CallRecord failed;
    failed.number = "0311110001";
    // The verdict is the same for each row, so only the outcome can account for the differing
    // words after "not connected:".
    failed.verdict = Verdict::kNotConnected;
    failed.outcome = row.outcome;
    window.ShowRecord(failed, QDateTime(QDate(2026, 12, 20), QTime(14, 31, 0)));
    EXPECT_EQ(calls->item(0)->text(), row.entry);
    EXPECT_EQ(LitDots(*screen), lit);
  }
  // One window takes all the rows: four failures above the delivered call make 5, which pushes
  // that call down to index 4.
  EXPECT_EQ(calls->count(), 5);
  EXPECT_EQ(calls->item(4)->text(), "2026-12-20 14:30:05  0312345678  ｵﾊﾖｳ");

  const QString dir = qEnvironmentVariable("BEEPLINE_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    // Its own file name keeps the other test's picture from being overwritten.
    EXPECT_TRUE(window.grab().save(dir + "/pager_window_failed_calls.png"));
  }
}

}  // namespace
}  // namespace beepline::pager
