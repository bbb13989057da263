// The list of the page queue's jobs, "送信待ちの一覧" (template 140).
#pragma once

#include <string>
#include <vector>

#include "composer/queue_view.h"
#include "platform/window/window.h"
#include "queue/job.h"
#include "queue/runner.h"

namespace beepline {

// CQueueListDlg shows the jobs of the page queue: the active ones, then
// those that ended in the last 24 hours, each with its state, number or
// name, message, attempts, next try and last outcome. It reads the queue
// again every 2 s while it is open, keeping the selected job selected.
// 取消 cancels the selected job when it is not on the line (queued, waiting
// or possibly sent); 再送 queues a possibly sent job again. Each asks first,
// and a job that changed meanwhile is left as it is, with a message. The
// buttons are enabled only for a job they can act on. 閉じる, Enter and Esc
// close it. It sends nothing itself: the queue's runner does.
class CQueueListDlg : public window::Window {
 public:
  // view is the window's queue; listener hears of a job that the user
  // cancels (its on-done command).
  CQueueListDlg(QueueView& view, queue::JobEndListener& listener, window::Window* owner = nullptr);

  // The ids of the jobs in the rows, in their order.
  const std::vector<std::string>& RowIds() const { return m_ids; }

  void OnInit() override;
  void OnTimer(int id) override;
  void OnCommand(int id) override;
  void OnSelectionChange(int id) override;

 private:
  // Reads the queue and fills the list, the selected job kept.
  void Fill();
  void EnableButtons();
  // The selected job as last read, or null.
  const queue::Job* Selected() const;
  void CancelSelected();
  void ResendSelected();
  // Tells the user what became of the change, then reads the queue again.
  void AfterChange(queue::StoreResult result);

  QueueView& m_view;
  queue::JobEndListener& m_listener;
  std::vector<queue::Job> m_jobs;
  std::vector<std::string> m_ids;
  std::vector<std::string> m_texts;  // the rows as the list shows them
};

}  // namespace beepline
