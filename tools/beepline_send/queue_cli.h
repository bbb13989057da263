// beepline-send's page queue: a checked page stored as a job, the one
// runner that sends the jobs through the same road as a single send, and the
// user's commands on the queue (status, cancel, resend).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile/ini_document.h"
#include "queue/job.h"
#include "report.h"

namespace beepline::tools {

// The defaults for new jobs from the [Queue] section of BEEPLINE.INI, which
// only this tool reads and the window leaves as it is.
struct QueueDefaults {
  int attempts = queue::kDefaultMaxAttempts;
  int retryDelayMinutes = queue::kDefaultRetryDelaySeconds / 60;
  std::string onDone;  // UTF-8; empty: none
};
inline constexpr int kMaxAttempts = 99;
inline constexpr int kMaxRetryDelayMinutes = 24 * 60;
inline constexpr int kMaxExpireMinutes = 7 * 24 * 60;

// A value that is out of range is told on report and the default kept.
QueueDefaults ReadQueueDefaults(const profile::IniDocument& doc, Report& report);

// The next moment, at or after now, whose local time of day is hour:minute:
// today's when it is still to come, else tomorrow's.
queue::TimeMs NextTimeOfDay(int hour, int minute, queue::TimeMs now);

// Stores job in the user's queue and prints its id (one line, or with json
// {"outcome":"queued","id":...}). The exit status.
int StoreJob(queue::Job& job, bool json, Report& report);

struct RunnerOptions {
  std::optional<std::string> ini;
  std::filesystem::path logPath;
  bool quiet = false;
  bool blind = false;  // --no-answers
  bool once = false;
};

// The runner; the exit status.
int RunQueue(const RunnerOptions& options);

// --status, --cancel ID, --resend ID; the exit status.
int ShowQueueStatus(bool json);
int CancelQueuedJob(const std::string& id);
int ResendQueuedJob(const std::string& id);

}  // namespace beepline::tools
