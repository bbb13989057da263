/*
 * Shows the queue in a list box and lets the user cancel or resend the selected job. Fill() does
 * the reading: it runs when the dialog opens, on each tick of the list timer and after each
 * attempted change. m_jobs, m_ids and m_texts run parallel to the list's rows, so a row number
 * from the list box leads straight to its job. Changes go to the store by job id, and
 * AfterChange() reports the result and refills.
 */
#include "composer/queue_list_dlg.h"

#include <algorithm>

#include "platform/window/message_box.h"
#include "queue/status.h"
#include "resources/queue_list_resources.h"
#include "resources/strings.h"

namespace beepline {

using window::MessageKind;

CQueueListDlg::CQueueListDlg(QueueView& view, queue::JobEndListener& listener,
                             window::Window* owner)
    : window::Window(res::kQueueListTemplate, owner), m_view(view), m_listener(listener) {}

void CQueueListDlg::OnInit() {
  Fill();
  // Without the timer the list is as it was when it opened; the buttons
  // still act on the job as the store holds it.
  SetTimer(res::kTimerQueueList, res::kQueueListPeriodMs);
  SetFocus(res::kIdcQueueJobs);
}

void CQueueListDlg::OnTimer(int id) {
  if (id == res::kTimerQueueList) Fill();
}

void CQueueListDlg::Fill() {
  const int selected = GetCurSel(res::kIdcQueueJobs);
  // The selection is remembered by id, because a job's row number can shift between two reads.
  const std::string keep =
      selected >= 0 && static_cast<std::size_t>(selected) < m_ids.size() ? m_ids[selected] : "";
  const queue::JobList shown = JobsToShow(m_view.ListAll(), queue::SystemClock().Now());
  SetText(res::kIdcQueueNote, shown.failed ? res::Message(res::kStrQueueUnreadable) : "");
  // A queue that cannot be read keeps the rows it showed.
  if (!shown.failed) {
    std::vector<std::string> ids;
    std::vector<std::string> texts;
    for (const queue::StatusRow& row : queue::StatusRows(shown)) {
      ids.push_back(row.job->id);
      texts.push_back(QueueRowText(row));
    }
    // The jobs are replaced even when the rows look the same, so the buttons judge fresh states.
    // Selected() indexes m_jobs by row, which needs StatusRows() to keep the order of shown.jobs.
    m_jobs = shown.jobs;
    // Rows as they were stay as they are: the list keeps its place.
    if (ids != m_ids || texts != m_texts) {
      m_ids = std::move(ids);
      m_texts = std::move(texts);
      ResetContent(res::kIdcQueueJobs);
      for (const std::string& text : m_texts) InsertString(res::kIdcQueueJobs, -1, text);
      const auto at = std::find(m_ids.begin(), m_ids.end(), keep);
      // A job that has left the list is not selected again.
      if (!keep.empty() && at != m_ids.end()) {
        SetCurSel(res::kIdcQueueJobs, static_cast<int>(at - m_ids.begin()));
      }
    }
  }
  // This also runs after a failed read, when the buttons rest on the jobs of the last good one.
  EnableButtons();
}

// The pointer leads into m_jobs and is valid only until the next Fill().
const queue::Job* CQueueListDlg::Selected() const {
  const int selected = GetCurSel(res::kIdcQueueJobs);
  if (selected < 0 || static_cast<std::size_t>(selected) >= m_jobs.size()) return nullptr;
  return &m_jobs[static_cast<std::size_t>(selected)];
}

// A dialling or ended job leaves both buttons disabled, a queued or waiting one enables cancel
// alone, and a possibly sent one enables both.
void CQueueListDlg::EnableButtons() {
  const queue::Job* job = Selected();
  const bool cancellable =
      job && (job->state == queue::JobState::kQueued || job->state == queue::JobState::kWaiting ||
              job->state == queue::JobState::kPossiblySent);
  Enable(res::kIdcQueueCancel, cancellable);
  Enable(res::kIdcQueueResend, job && job->state == queue::JobState::kPossiblySent);
}

void CQueueListDlg::OnSelectionChange(int id) {
  if (id == res::kIdcQueueJobs) EnableButtons();
}

void CQueueListDlg::OnCommand(int id) {
  switch (id) {
    case res::kIdcQueueCancel:
      CancelSelected();
      break;
    case res::kIdcQueueResend:
      ResendSelected();
      break;
    default:
      break;
  }
}

void CQueueListDlg::CancelSelected() {
  const queue::Job* job = Selected();
  if (!job) return;
  // The id is copied because the question box runs its own message loop: a timer tick there can
  // refill m_jobs and leave job dangling.
  const std::string id = job->id;
  if (MessageBox(res::Message(res::kStrConfirmCancelJob), MessageKind::kQuestion) !=
      window::kIdYes) {
    return;
  }
  AfterChange(queue::CancelJob(m_view.Store(), id, queue::SystemClock().Now(), m_listener));
}

void CQueueListDlg::ResendSelected() {
  const queue::Job* job = Selected();
  if (!job) return;
  const std::string id = job->id;
  if (MessageBox(res::Message(res::kStrConfirmResendJob), MessageKind::kQuestion) !=
      window::kIdYes) {
    return;
  }
  AfterChange(queue::ResendJob(m_view.Store(), id, queue::SystemClock().Now()));
}

// Every result, failures included, ends in a refill, so the rows follow the store without waiting
// for the timer.
void CQueueListDlg::AfterChange(queue::StoreResult result) {
  switch (result) {
    case queue::StoreResult::kOk:
      break;
    case queue::StoreResult::kNotFound:
    case queue::StoreResult::kWrongState:
    case queue::StoreResult::kDuplicate:
    case queue::StoreResult::kLost:
      // On the line now, ended, or gone meanwhile.
      MessageBox(res::Message(res::kStrJobChanged), MessageKind::kExclamation);
      break;
    case queue::StoreResult::kFailed:
      MessageBox(res::Message(res::kStrQueueUnreadable), MessageKind::kExclamation);
      break;
  }
  Fill();
}

}  // namespace beepline
