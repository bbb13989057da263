// The page queue as the window shows it: the status bar's short field and
// the rows of the queue's list, read through the queue's store.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "queue/folder_store.h"
#include "queue/status.h"
#include "queue/store.h"
#include "queue/watcher.h"

namespace beepline {

// How long an ended job stays in the window's view.
inline constexpr queue::TimeMs kEndedJobsShownMs = 24LL * 60 * queue::kMsPerMinute;

// What the status bar says of the queue.
struct QueueCounts {
  int waiting = 0;     // queued, or waiting for a retry
  std::string onLine;  // the number (or name) of the job in a call; empty: none
  int failed = 0;      // failed in the last 24 hours
  int possiblySent = 0;
  bool operator==(const QueueCounts&) const = default;
};

QueueCounts CountQueue(const queue::JobList& all, queue::TimeMs now);

// The pane's text (CP932): "待ち2 送信中:0312345678 失敗1 未確認1", the
// parts that are 0 left out, and "回線使用中" when a Beepline sender had the
// line and no job of this queue is on it. Empty for a queue with nothing to
// say.
std::string QueuePaneText(const QueueCounts& counts, bool lineBusy);

// The jobs the list shows: the active ones, then those that ended in the
// last 24 hours, most recent first.
queue::JobList JobsToShow(const queue::JobList& all, queue::TimeMs now);

// One row of the list (CP932): state, number or name, message, attempts,
// next try and last outcome, in columns of fixed byte widths.
std::string QueueRowText(const queue::StatusRow& row);

// The state as the list names it (UTF-8).
std::string_view JobStateText(const queue::StatusRow& row);

// The queue that the window looks at: its store, and whether it changed
// since the last look (the folder's events; without them, every look).
class QueueView {
 public:
  explicit QueueView(std::filesystem::path folder);
  ~QueueView();
  QueueView(const QueueView&) = delete;
  QueueView& operator=(const QueueView&) = delete;

  queue::JobStore& Store() { return m_store; }
  // Whether the jobs may have changed since the last call: a job file
  // changed, or the folder cannot be watched. Never waits.
  bool Changed();
  // Every job, active and done; failed says when the store could not be read.
  queue::JobList ListAll();

 private:
  std::filesystem::path m_folder;
  queue::FolderJobStore m_store;
  std::unique_ptr<queue::QueueWatcher> m_watcher;
};

}  // namespace beepline
