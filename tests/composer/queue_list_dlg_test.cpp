// The page queue in the window: the status bar's short field, and the list
// of the jobs with 取消 and 再送, on the headless backend with a folder store
// of the test's own.
#include "composer/queue_list_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composer/queue_view.h"
#include "platform/headless/headless_backend.h"
#include "queue/folder_store.h"
#include "queue/runner.h"
#include "resources/queue_list_resources.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using queue::Job;
using queue::JobState;
using test::Sj;
using window::MessageKind;
constexpr queue::TimeMs kHourMs = 60 * queue::kMsPerMinute;

Job JobIn(JobState state, std::string number, queue::TimeMs now, queue::TimeMs endedAgo = 0) {
  Job job;
  job.created = now - 2 * kHourMs;
  job.number = std::move(number);
  job.message = Sj("ｵﾂｶﾚｻﾏ");
  job.codeString = "*2*2#";
  job.state = state;
  if (queue::IsEnded(state)) job.ended = now - endedAgo;
  return job;
}

TEST(QueuePane, SaysWhatWaitsWhatIsOnTheLineAndWhatWentWrong) {
  const queue::TimeMs now = 1'797'759'000'000;
  struct Case {
    const char* name;
    std::vector<Job> jobs;
    bool lineBusy;
    const char* text;
  };
  const Case cases[] = {
      {"an empty queue", {}, false, ""},
      {"only old ends", {JobIn(JobState::kFailed, "1", now, 25 * kHourMs)}, false, ""},
      {"two waiting",
       {JobIn(JobState::kQueued, "1", now), JobIn(JobState::kWaiting, "2", now)},
       false,
       "待ち2"},
      {"one on the line",
       {JobIn(JobState::kDialling, "0312345678", now), JobIn(JobState::kQueued, "2", now)},
       false,
       "待ち1 送信中:0312345678"},
      {"failed today, possibly sent, sent",
       {JobIn(JobState::kFailed, "1", now, kHourMs), JobIn(JobState::kPossiblySent, "2", now),
        JobIn(JobState::kSent, "3", now, kHourMs)},
       false,
       "失敗1 未確認1"},
      {"a sender on the line", {}, true, "回線使用中"},
      {"the queue's own job on the line",
       {JobIn(JobState::kDialling, "9", now)},
       true,
       "待ち0 送信中:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue::JobList list;
    list.jobs = c.jobs;
    EXPECT_EQ(QueuePaneText(CountQueue(list, now), c.lineBusy), Sj(c.text));
  }
}

TEST(QueueRows, HoldTheirColumnsWhateverTheirTexts) {
  const queue::TimeMs now = 1'797'759'000'000;
  Job named = JobIn(JobState::kWaiting, "0312345678", now);
  named.logName = Sj("ﾀﾅｶ                 ");
  named.message = Sj("全角の文字がとても長く続くメッセージです");
  Job typed = JobIn(JobState::kQueued, "0312345678", now);
  queue::JobList list;
  list.jobs = {named, typed};
  const std::vector<queue::StatusRow> rows = queue::StatusRows(list);
  const std::string first = QueueRowText(rows[0]);
  const std::string second = QueueRowText(rows[1]);
  // The attempts column starts at the same byte in every row, and a long
  // message is cut between two characters.
  const std::size_t at = 10 + 1 + 20 + 1 + 24 + 1;
  EXPECT_EQ(first.substr(at, 4), "0/3 ");
  EXPECT_EQ(second.substr(at, 4), "0/3 ");
  EXPECT_EQ(first.substr(11, 4), Sj("ﾀﾅｶ "));
  EXPECT_EQ(second.substr(11, 11), "0312345678 ");
  EXPECT_EQ(first.substr(32, 24), Sj("全角の文字がとても長く続"));
  // The header names the columns at the same places.
  const std::string header =
      Sj("状態       番号/名前            ﾒｯｾｰｼﾞ                   回数  次回   結果");
  EXPECT_EQ(header.substr(at, 4), Sj("回数"));
  EXPECT_EQ(header.substr(11, 9), Sj("番号/名前"));
  EXPECT_EQ(header.substr(32, 6), Sj("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(header.substr(at + 6, 4), Sj("次回"));
  EXPECT_EQ(header.substr(at + 6 + 7, 4), Sj("結果"));
}

class QueueListTest : public testing::Test {
 protected:
  QueueListTest() : m_store(m_folder / "queue"), m_view(m_folder / "queue") {}

  std::string Add(JobState state, std::string number, queue::TimeMs endedAgo = 0) {
    Job job = JobIn(state, std::move(number), queue::SystemClock().Now(), endedAgo);
    job.state = JobState::kQueued;
    EXPECT_EQ(m_store.Add(job), queue::StoreResult::kOk);
    if (state != JobState::kQueued) {
      queue::StateChange change;
      change.state = state;
      if (queue::IsEnded(state)) change.ended = job.ended;
      EXPECT_EQ(m_store.SetState(job.id, {JobState::kQueued}, change), queue::StoreResult::kOk);
      if (queue::IsEnded(state)) {
        EXPECT_EQ(m_store.MoveToDone(job.id), queue::StoreResult::kOk);
      }
    }
    return job.id;
  }
  JobState StateOf(const std::string& id) { return m_store.Read(id)->state; }

  struct Listener final : queue::JobEndListener {
    void JobEnded(const Job& job) override { ended.push_back(job.id); }
    std::vector<std::string> ended;
  };

  headless::HeadlessBackend m_backend;
  test::TempFolder m_folder{"queue-list"};
  queue::FolderJobStore m_store;
  QueueView m_view;
  Listener m_listener;
};

// The list shows the active jobs and those that ended today, follows the
// queue while it is open, and enables each button only for a job it can act
// on; 取消 and 再送 ask first and change the job in the store.
TEST_F(QueueListTest, ListsTheJobsAndCancelsOrResendsTheSelectedOne) {
  const std::string queued = Add(JobState::kQueued, "0311111111");
  const std::string possibly = Add(JobState::kPossiblySent, "0322222222");
  const std::string sent = Add(JobState::kSent, "0333333333", kHourMs);
  Add(JobState::kFailed, "0344444444", 25 * kHourMs);  // a day ago: not shown
  std::string later;

  CQueueListDlg list(m_view, m_listener);
  m_backend.OnDialog(res::kIddQueueList, [&](window::Window& w) {
    EXPECT_EQ(list.RowIds(), (std::vector<std::string>{queued, possibly, sent}));
    EXPECT_EQ(w.GetRowText(res::kIdcQueueJobs, 0).substr(0, 10), Sj("送信待ち  "));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcQueueCancel)) << "nothing selected";
    // A job queued while the list is open shows at the next reading.
    later = Add(JobState::kQueued, "0355555555");
    m_backend.Advance(res::kQueueListPeriodMs);
    EXPECT_EQ(list.RowIds().size(), 4u);

    // A sent job: neither button.
    headless::SelectRow(w, res::kIdcQueueJobs, 3);
    EXPECT_EQ(list.RowIds()[3], sent);
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcQueueCancel));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcQueueResend));

    // The possibly sent job: 再送, asked first; No leaves it.
    headless::SelectRow(w, res::kIdcQueueJobs, 1);
    EXPECT_TRUE(test::IsEnabled(w, res::kIdcQueueCancel));
    ASSERT_TRUE(test::IsEnabled(w, res::kIdcQueueResend));
    m_backend.ExpectMessage("このﾍﾟｰｼﾞは送信された可能性があります。\nもう一度送信しますか？",
                            MessageKind::kQuestion, window::kIdNo);
    headless::Click(w, res::kIdcQueueResend);
    EXPECT_EQ(StateOf(possibly), JobState::kPossiblySent);
    m_backend.ExpectMessage("このﾍﾟｰｼﾞは送信された可能性があります。\nもう一度送信しますか？",
                            MessageKind::kQuestion, window::kIdYes);
    headless::Click(w, res::kIdcQueueResend);
    EXPECT_EQ(StateOf(possibly), JobState::kQueued);
    EXPECT_EQ(list.RowIds()[1], possibly) << "the selection stays on its job";
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcQueueResend));

    // The queued job: 取消.
    headless::SelectRow(w, res::kIdcQueueJobs, 0);
    m_backend.ExpectMessage("このﾍﾟｰｼﾞの送信を取り消しますか？", MessageKind::kQuestion,
                            window::kIdYes);
    headless::Click(w, res::kIdcQueueCancel);
    EXPECT_EQ(StateOf(queued), JobState::kCancelled);
    headless::Escape(w);
  });
  EXPECT_EQ(list.DoModal(), window::kIdCancel);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(m_listener.ended, std::vector<std::string>{queued});
  EXPECT_EQ(StateOf(later), JobState::kQueued);
}

// A job that a runner claimed after the list was read cannot be cancelled:
// the list says so and shows it on the line.
TEST_F(QueueListTest, AJobThatWentOnTheLineMeanwhileIsLeftAlone) {
  const std::string id = Add(JobState::kQueued, "0311111111");
  CQueueListDlg list(m_view, m_listener);
  m_backend.OnDialog(res::kIddQueueList, [&](window::Window& w) {
    headless::SelectRow(w, res::kIdcQueueJobs, 0);
    ASSERT_EQ(m_store.Claim(id, {"host", "COM1", 1}, queue::SystemClock().Now()),
              queue::StoreResult::kOk);
    m_backend.ExpectMessage("このﾍﾟｰｼﾞの送信を取り消しますか？", MessageKind::kQuestion,
                            window::kIdYes);
    m_backend.ExpectMessage("このﾍﾟｰｼﾞは状態が変わったため、操作できません。",
                            MessageKind::kExclamation);
    headless::Click(w, res::kIdcQueueCancel);
    EXPECT_EQ(w.GetRowText(res::kIdcQueueJobs, 0).substr(0, 6), Sj("送信中"));
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcQueueCancel));
    headless::Enter(w);
  });
  EXPECT_EQ(list.DoModal(), window::kIdOk);
  EXPECT_EQ(StateOf(id), JobState::kDialling);
  EXPECT_TRUE(m_listener.ended.empty());
}

}  // namespace
}  // namespace beepline
