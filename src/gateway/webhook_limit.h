// The two clocks of the webhook side: the duplicate window, in which a
// second post of the same notification is the same page, and the hourly
// limit per pager, which turns an alert storm into one summary page.
//
// Both work on times they are given (wall-clock milliseconds), so that tests
// run them on a virtual clock. Both are thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "queue/job.h"

namespace beepline::gateway {

using queue::TimeMs;

// A notification's key is its job's intake key with the index of the window
// it falls in ("KEY/w123"), since the store keeps an intake key for as long
// as it keeps the job. Within this process the window slides: a second post
// within windowMs of the first one that was queued is a duplicate, even
// across a boundary of the indexes. After a restart the store still makes
// every post of one window's index one job.
class DuplicateWindow {
 public:
  explicit DuplicateWindow(TimeMs windowMs);

  enum class Verdict {
    kNew,        // the caller adds it and then calls End
    kDuplicate,  // one like it was queued within the window
  };

  // Waits while another caller holds key (between its Begin and End), so
  // that two posts of one notification at once are one page and a first
  // post that fails leaves the second free to queue it.
  Verdict Begin(const std::string& key, TimeMs now);
  // queued: the job is durable (or counted against the limit): later posts
  // within the window are duplicates. Otherwise the key is free again.
  void End(const std::string& key, TimeMs now, bool queued);

  // The job's intake key for key at now.
  std::string StoreKey(const std::string& key, TimeMs now) const;

  TimeMs WindowMs() const { return m_windowMs; }

 private:
  void Prune(TimeMs now);

  const TimeMs m_windowMs;
  std::mutex m_mutex;
  std::condition_variable m_released;
  std::set<std::string> m_busy;
  std::unordered_map<std::string, TimeMs> m_queuedAt;
  std::size_t m_pruneAt = 1024;
};

// The most keys the window remembers; past it the oldest are forgotten and
// only the store's keys hold duplicates back.
inline constexpr std::size_t kMaxRememberedKeys = 65'536;

// At most perHour pages to one pager in an hour that starts with its first
// page; the posts over it are counted, and once the hour is over a summary
// page tells how many there were.
class HourlyLimit {
 public:
  // perHour 0: no limit.
  explicit HourlyLimit(int perHour, TimeMs hourMs = 60 * queue::kMsPerMinute);

  // Whether a page to pager may be queued at now; false counts it.
  bool Admit(const std::string& pager, TimeMs now);
  // A page admitted at now that was not queued after all (the store failed)
  // gives its place back.
  void GiveBack(const std::string& pager, TimeMs now);

  struct Summary {
    std::string pager;
    int suppressed = 0;
    TimeMs hourStart = 0;

    bool operator==(const Summary&) const = default;
  };
  // The summaries of the hours that have ended by now, each once; with
  // everything, also those of hours still running (the gateway stops).
  std::vector<Summary> TakeDue(TimeMs now, bool everything = false);
  // A summary that could not be queued yet: given again by the next TakeDue.
  void PutBack(const Summary& summary);

 private:
  struct Hour {
    TimeMs start = 0;
    int pages = 0;
    int suppressed = 0;
  };
  void CloseIfOver(const std::string& pager, Hour& hour, TimeMs now);

  const int m_perHour;
  const TimeMs m_hourMs;
  std::mutex m_mutex;
  std::map<std::string, Hour> m_hours;
  std::vector<Summary> m_due;
};

// The text of a summary page (UTF-8), e.g. "12 MORE ALERTS".
std::string SummaryText(const HourlyLimit::Summary& summary);
// Its intake key: one job however often it is tried.
std::string SummaryKey(const HourlyLimit::Summary& summary);

}  // namespace beepline::gateway
