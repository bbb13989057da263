/*
 * Drives the about box on the headless backend. Each test registers a script with OnDialog before
 * the box opens; the script moves the backend's clock, reads which pager icon shows and closes the
 * box by OK, Escape or Enter. One test opens the box through the frame's menu command, the others
 * call DoModal themselves so that they can check the value it returns.
 */
#include "application/about_dlg.h"

#include <gtest/gtest.h>

#include "application/app_fixture.h"
#include "application/main_frame.h"
#include "resources/about_resources.h"
#include "resources/main_frame_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using window::Window;

// The one pager icon that shows, or 0 when it is not exactly one.
int VisibleIcon(const Window& w) {
  int shown = 0;
  for (int id = res::kIdcAboutPager0; id <= res::kIdcAboutPager3; ++id) {
    if (test::IsVisible(w, id)) {
      // A second visible icon gives 0, so a step that shows the next icon without hiding the last
      // one spoils the sequence instead of passing as either icon.
      if (shown) return 0;
      shown = id;
    }
  }
  return shown;
}

class AboutBoxTest : public test::AppFixture {};

TEST_F(AboutBoxTest, AnimatesThePagerEvery500MsAndOkStopsIt) {
  CBeeplineApp& app = Start();
  std::vector<int> seen;
  m_backend.OnDialog(res::kIddAbout, [&](Window& w) {
    seen.push_back(VisibleIcon(w));
    for (int step = 0; step < 4; ++step) {
      m_backend.Advance(500);
      seen.push_back(VisibleIcon(w));
    }
    EXPECT_EQ(test::U8(w.Caption()), "Beepline のﾊﾞｰｼﾞｮﾝ情報");
    headless::Click(w, window::kIdOk);
    EXPECT_FALSE(m_backend.HasTimer(w, res::kTimerAbout));
  });
  headless::Command(*app.Frame(), res::kCmdAppAbout);
  // The first entry is read before any time passes, then one after each 500 ms; the fifth is 131
  // again, which proves that the cycle wraps after 134.
  EXPECT_EQ(seen, (std::vector<int>{131, 132, 133, 134, 131}));
  app.Frame()->Close();
}

TEST_F(AboutBoxTest, EscapeClosesItAsCancelled) {
  Start();
  CAboutDlg about;
  m_backend.OnDialog(res::kIddAbout, [&](Window& w) {
    m_backend.Advance(500);
    headless::Escape(w);
  });
  EXPECT_EQ(about.DoModal(), window::kIdCancel);
  m_app->Frame()->Close();
}

TEST_F(AboutBoxTest, WithoutATimerItOpensStill) {
  Start();
  m_backend.RefuseTimer(res::kTimerAbout);
  m_backend.ExpectMessage("ｳｨﾝﾄﾞｳ内で利用可能なﾀｲﾏがありません。",
                          window::MessageKind::kExclamation);
  CAboutDlg about;
  m_backend.OnDialog(res::kIddAbout, [&](Window& w) {
    EXPECT_EQ(VisibleIcon(w), res::kIdcAboutPager0);
    headless::Enter(w);
  });
  EXPECT_EQ(about.DoModal(), window::kIdOk);
  m_app->Frame()->Close();
}

}  // namespace
}  // namespace beepline
