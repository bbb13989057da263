// The user's on-done command: run when a job ends, with the job's facts in
// its environment.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "queue/job.h"
#include "queue/runner.h"

namespace beepline::queue {

// The variables an on-done command gets, as "NAME=VALUE":
//   BEEPLINE_JOB_ID, BEEPLINE_JOB_STATE ("sent", "failed", "cancelled",
//   "possibly-sent"), BEEPLINE_JOB_NUMBER, BEEPLINE_JOB_CARRIER
//   ("ntt-docomo", "tele-message"), BEEPLINE_JOB_NAME (the phone book
//   name, may be empty), BEEPLINE_JOB_MESSAGE, BEEPLINE_JOB_CODE,
//   BEEPLINE_JOB_ATTEMPTS, BEEPLINE_JOB_MAX_ATTEMPTS,
//   BEEPLINE_JOB_LAST_OUTCOME (an outcome name, "expired" or empty),
//   BEEPLINE_JOB_CREATED and BEEPLINE_JOB_ENDED (local time,
//   "2026-12-20T09:30:00+09:00"; ENDED empty for a possibly sent job).
// Texts are UTF-8.
std::vector<std::string> OnDoneVariables(const Job& job);

// Starts "/bin/sh -c job.onDone" with this process's environment and
// OnDoneVariables(job) (older BEEPLINE_JOB_ variables replaced), standard
// input from /dev/null, and the default signal handling and mask. The
// command line is the user's own command, as given; the job's facts reach
// it only through the environment, so no message or name can change what
// it runs. Returns the child's process id, or -1 when there is no command
// or it could not be started. It does not wait.
pid_t StartOnDoneCommand(const Job& job);

// The runner's listener: starts each ended job's command and collects the
// commands that have finished, never waiting for one. What a command does,
// how it ends or that it cannot start changes nothing in the queue.
class OnDoneCommands final : public JobEndListener {
 public:
  OnDoneCommands() = default;
  OnDoneCommands(const OnDoneCommands&) = delete;
  OnDoneCommands& operator=(const OnDoneCommands&) = delete;

  void JobEnded(const Job& job) override;

  // Collects the commands that have ended. Also called by JobEnded.
  void Reap();

  // The commands still running.
  const std::vector<pid_t>& Running() const { return m_running; }

 private:
  std::vector<pid_t> m_running;
};

}  // namespace beepline::queue
