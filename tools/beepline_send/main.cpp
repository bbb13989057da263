// beepline-send: a page from a script, on the same road as the window.
//
//   beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5]
//                 [--mode 1-2] [--name TEXT] NUMBER MESSAGE
//   beepline-send [OPTIONS] --to NAME MESSAGE
//   beepline-send --queue [QUEUE OPTIONS] [OPTIONS] (NUMBER | --to NAME) MESSAGE
//   beepline-send --run-queue [--once] [--port COMn] | --status | --cancel ID | --resend ID |
//                 --init-store --store STORE
//
// It reads BEEPLINE.INI (never writes it), encodes MESSAGE as the window's
// counter does, opens the same COM port through the same CommLine under the
// same lock, runs the same schedule and appends the same bell.log line. Its
// exit status says what happened (exit_status.h).
#include <csignal>

#include "tools/beepline_send/exit_status.h"
#include "tools/beepline_send/options.h"
#include "tools/beepline_send/queue_commands.h"
#include "tools/beepline_send/send_command.h"

int main(int argc, char** argv) {
  using namespace beepline::tools;
  // A reader of the object that went away must not end a send half-way.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  switch (options.task) {
    case Task::kSend:
    case Task::kQueue:
      return SendCommand(options);
    case Task::kRunQueue:
      return RunQueue(options);
    case Task::kStatus:
      return ShowQueueStatus(options);
    case Task::kCancel:
      return CancelQueuedJob(options);
    case Task::kResend:
      return ResendQueuedJob(options);
    case Task::kInitStore:
      return InitQueueStore(options);
  }
  return kExitUsage;
}
