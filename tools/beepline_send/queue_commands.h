// beepline-send's page queue: a checked page stored as a job, the runner
// that sends the jobs on the road of a single send, and the user's commands
// on the queue (status, cancel, resend).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "queue/job.h"
#include "send/page/page.h"
#include "tools/beepline_send/options.h"
#include "tools/beepline_send/report.h"

namespace beepline::tools {

// Stores the checked page (check.send) to recipient as a job with the
// window, retries and command of options, the rest from loaded's [Queue],
// and prints its id (one line, or with --json {"outcome":"queued","id":...}).
// The exit status.
int QueuePage(const Options& options, const page::LoadedSettings& loaded,
              const page::Recipient& recipient, const page::PageCheck& check, Report& report);

// --run-queue, --status, --cancel ID, --resend ID, --init-store; the exit
// status. Each reads the settings file first (one that cannot be read ends
// it with 2), tells nothing with --quiet but what it is asked for, and with
// --json prints its outcome as an object.
int RunQueue(const Options& options);
int ShowQueueStatus(const Options& options);
int CancelQueuedJob(const Options& options);
int ResendQueuedJob(const Options& options);
int InitQueueStore(const Options& options);

}  // namespace beepline::tools
