/*
 * Turns the queue's jobs into the texts the window shows and tells when they are worth reading
 * again. For the status bar, CountQueue() condenses a job list and QueuePaneText() words it. For
 * the list, JobsToShow() picks and orders the jobs and QueueRowText() lays out each row. Both
 * paths use EndedRecently(), so a failed job leaves the pane and the list at the same age.
 * QueueView supplies the jobs from the folder's store.
 */
#include "composer/queue_view.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "resources/queue_list_resources.h"
#include "resources/strings.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

using queue::Job;
using queue::JobState;

// The columns of a row, in bytes; a blank stands between two.
constexpr std::size_t kStateWidth = 10;
constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kMessageWidth = 24;
constexpr std::size_t kAttemptsWidth = 5;
// With the blanks between them the five columns take 10+1+20+1+24+1+5+1+6+1 = 70 bytes, so the
// last outcome starts at byte offset 70.
constexpr std::size_t kNextWidth = 6;

// A job without an end time is never recent; one that ended exactly at the limit still is.
bool EndedRecently(const Job& job, queue::TimeMs now) {
  return job.ended && *job.ended >= now - kEndedJobsShownMs;
}

// At most width bytes of text, never half a character.
std::string CutToWidth(std::string_view text, std::size_t width) {
  // end moves only over whole characters. With width 5 and three two-byte characters it stops at
  // 4, since the next step would reach 6; Column() then pads the missing byte.
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = sjis::NextCharacter(text, end);
    if (next > width) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

std::string Column(std::string_view text, std::size_t width) {
  return sjis::PadRight(CutToWidth(text, width), width);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The recipient as the window names it: the phone book name, else the number.
std::string Recipient(const Job& job) {
  // Trimming makes a name of nothing but blanks count as no name, so the number is used.
  const std::string name = TrimRight(job.logName);
  return name.empty() ? job.number : name;
}

// "09:33", local time.
std::string ClockTime(queue::TimeMs time) {
  const time_t seconds = static_cast<time_t>(time / queue::kMsPerSecond);
  tm local{};
  if (!::localtime_r(&seconds, &local)) return "-";
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

QueueCounts CountQueue(const queue::JobList& all, queue::TimeMs now) {
  QueueCounts counts;
  for (const Job& job : all.jobs) {
    switch (job.state) {
      case JobState::kQueued:
      case JobState::kWaiting:
        ++counts.waiting;
        break;
      case JobState::kDialling:
        // Should several jobs be dialling, the last one in the list is named.
        counts.onLine = Recipient(job);
        break;
      case JobState::kPossiblySent:
        ++counts.possiblySent;
        break;
      case JobState::kFailed:
        // Only failures age out of the counts; a possibly sent job counts however old it is.
        if (EndedRecently(job, now)) ++counts.failed;
        break;
      case JobState::kSent:
      case JobState::kCancelled:
        break;
    }
  }
  return counts;
}

std::string QueuePaneText(const QueueCounts& counts, bool lineBusy) {
  std::string text;
  const auto add = [&text](std::string part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  // A job on the line brings the waiting part with it even when the count is 0.
  if (counts.waiting > 0 || !counts.onLine.empty()) {
    add(res::Message(res::kStrPaneWaiting) + std::to_string(counts.waiting));
  }
  if (!counts.onLine.empty()) {
    add(res::Message(res::kStrPaneOnLine) + counts.onLine);
  } else if (lineBusy) {
    // The busy text appears only when no job of this queue is on the line, as that job's own part
    // already says so.
    add(res::Message(res::kStrPaneLineBusy));
  }
  if (counts.failed > 0) add(res::Message(res::kStrPaneFailed) + std::to_string(counts.failed));
  if (counts.possiblySent > 0) {
    add(res::Message(res::kStrPanePossiblySent) + std::to_string(counts.possiblySent));
  }
  return text;
}

queue::JobList JobsToShow(const queue::JobList& all, queue::TimeMs now) {
  queue::JobList shown;
  // The flags travel with the jobs, so the caller can tell an empty queue from one that could not
  // be read.
  shown.failed = all.failed;
  shown.unreadable = all.unreadable;
  std::vector<Job> ended;
  for (const Job& job : all.jobs) {
    if (!queue::IsEnded(job.state)) {
      shown.jobs.push_back(job);
    } else if (EndedRecently(job, now)) {
      ended.push_back(job);
    }
  }
  // Dereferencing ended is valid here because EndedRecently() let in only jobs that have it. Jobs
  // with equal end times keep their order from the store.
  std::stable_sort(ended.begin(), ended.end(),
                   [](const Job& a, const Job& b) { return *a.ended > *b.ended; });
  shown.jobs.insert(shown.jobs.end(), ended.begin(), ended.end());
  return shown;
}

std::string_view JobStateText(const queue::StatusRow& row) {
  switch (row.job->state) {
    case JobState::kQueued:
      return res::kStrJobQueued;
    case JobState::kWaiting:
      return res::kStrJobWaiting;
    case JobState::kDialling:
      return res::kStrJobDialling;
    case JobState::kSent:
      return res::kStrJobSent;
    case JobState::kFailed:
      return res::kStrJobFailed;
    case JobState::kPossiblySent:
      return res::kStrJobPossiblySent;
    case JobState::kCancelled:
      return res::kStrJobCancelled;
  }
  // Reached only by a state value that none of the cases names.
  return res::kStrJobQueued;
}

std::string QueueRowText(const queue::StatusRow& row) {
  const Job& job = *row.job;
  std::string text = Column(res::Message(JobStateText(row)), kStateWidth);
  text += ' ';
  text += Column(Recipient(job), kNameWidth);
  text += ' ';
  text += Column(job.message, kMessageWidth);
  text += ' ';
  text +=
      Column(std::to_string(row.attempts) + "/" + std::to_string(job.maxAttempts), kAttemptsWidth);
  text += ' ';
  text += Column(row.nextTry ? ClockTime(*row.nextTry) : std::string("-"), kNextWidth);
  text += ' ';
  // The last column is neither cut nor padded, as nothing has to line up after it.
  text += row.lastOutcome.empty() ? std::string("-") : row.lastOutcome;
  return text;
}

// m_store is built from m_folder, not from the moved-from parameter. This relies on m_folder being
// declared before m_store.
QueueView::QueueView(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_store(m_folder) {}

QueueView::~QueueView() = default;

bool QueueView::Changed() {
  // The folder is watched once it is there (the first queued page makes it).
  if (!m_watcher) {
    std::error_code ec;
    // With the error code overload a failed check does not throw; it counts as no folder yet, and
    // the next call tries again.
    if (!std::filesystem::is_directory(m_folder, ec)) return true;
    // The watch starts before the caller reads, so a change made during that first read is still
    // noticed by a later call.
    m_watcher = std::make_unique<queue::QueueWatcher>(m_folder);
    // Everything is read once after the watch began.
    return true;
  }
  // A watcher that is not working stays in place and makes the caller read on every look.
  if (!m_watcher->Ok()) return true;
  return m_watcher->Wait(0) == queue::QueueWatcher::Wake::kJobsChanged;
}

queue::JobList QueueView::ListAll() { return m_store.List(queue::JobSet::kAll); }

}  // namespace beepline
