// beepline-send: a page from a script, on the same road as the window.
//
//   beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5]
//                 [--mode 1-2] [--name TEXT] NUMBER MESSAGE
//   beepline-send [OPTIONS] --to NAME MESSAGE
//   beepline-send --queue [QUEUE OPTIONS] [OPTIONS] (NUMBER | --to NAME) MESSAGE
//   beepline-send --run-queue [--once] | --status [--json] | --cancel ID | --resend ID
//
// It reads BEEPLINE.INI (never writes it), encodes MESSAGE as the window's
// counter does, opens the same COM port through the same CommLine under the
// same lock, runs the same schedule and appends the same bell.log line. Its
// exit status says what happened:
//
//   0 sent, 1 usage, 2 settings file, 3 port cannot be opened or is held
//   (or fails during the send), 4 message refused or recipient not found,
//   5 the modem answered a failure or did not answer, 6 interrupted,
//   7 the queue's folder cannot be read or written.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "page.h"
#include "queue_cli.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "report.h"
#include "send/schedule/send_schedule.h"
#include "send_run.h"
#include "session/app_settings.h"
#include "shared/send_context.h"
#include "shared/sjis.h"
#include "shared/version.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5] [--mode 1-2] "
    "[--name TEXT] NUMBER MESSAGE\n"
    "       beepline-send [OPTIONS] --to NAME MESSAGE\n"
    "       beepline-send --queue [QUEUE OPTIONS] [OPTIONS] NUMBER MESSAGE\n"
    "       beepline-send --queue [QUEUE OPTIONS] [OPTIONS] --to NAME MESSAGE\n"
    "       beepline-send --run-queue [--once] [--ini PATH] [--log PATH] [--no-answers] [--quiet]\n"
    "       beepline-send --status [--json] | --cancel ID | --resend ID\n"
    "       beepline-send --help | --version\n"
    "\n"
    "Sends MESSAGE (UTF-8; - reads one line from standard input) to the pager\n"
    "NUMBER through the modem of BEEPLINE.INI, as Beepline's send button does,\n"
    "and says by its exit status what happened.\n"
    "\n"
    "  --ini PATH     the settings file (default ~/.config/beepline/BEEPLINE.INI);\n"
    "                 it is only read\n"
    "  --ntt, --tele  the pager's carrier: NTT DoCoMo (default) or Tele Message\n"
    "  --numeric      a numbers-only message (the window's 数字 box)\n"
    "  --group N      NTT DoCoMo message group: 1 business (default), 2 personal,\n"
    "                 3 face, 4 illustration, 5 none\n"
    "  --mode N       Tele Message display: 1 normal (default), 2 expanded\n"
    "  --name TEXT    the name for the log (with LogNameWrite=1)\n"
    "  --to NAME      the phone book entry of that exact name: its number,\n"
    "                 carrier, group or mode and name\n"
    "  --log PATH     the send log (default bell.log in the working folder)\n"
    "  --wait S       wait up to S seconds for a port that another program holds\n"
    "  --no-answers   send to a modem that does not answer its reset, on the\n"
    "                 timers alone (a busy line then goes unnoticed)\n"
    "  --dry-run      print the code string, the port and the schedule; open nothing\n"
    "  --quiet        print nothing but usage errors\n"
    "  --json         print one JSON object with the outcome at the end\n"
    "\n"
    "The queue (in $XDG_STATE_HOME/beepline/queue):\n"
    "  --queue        check the page as a send would, store it as a job and print\n"
    "                 its id; the runner sends it\n"
    "  --not-before HH:MM  not before the next such local time\n"
    "  --expire M     give up M minutes after it is due (default 60)\n"
    "  --attempts N   calls in all while busy or unanswered (default 3, [Queue] Attempts=)\n"
    "  --retry-delay M  minutes between them (default 3, [Queue] RetryDelay=)\n"
    "  --on-done CMD  run CMD (with /bin/sh) when the job ends ([Queue] OnDone=)\n"
    "  --run-queue    the queue's runner; with --once it sends what is due and ends\n"
    "  --status       the jobs, their states, attempts and next tries (--json)\n"
    "  --cancel ID    end a job that is not being dialled\n"
    "  --resend ID    queue a possibly sent job again\n"
    "\n"
    "Exit status: 0 sent, 1 usage, 2 settings file, 3 port cannot be opened,\n"
    "is held or fails, 4 message refused or recipient not found, 5 the modem\n"
    "answered a failure or did not answer, 6 interrupted, 7 the queue's folder\n"
    "cannot be read or written.\n";

constexpr std::string_view kVersion = "beepline-send " BEEPLINE_VERSION "\n";

// What the tool is asked to do.
enum class Task { kSend, kQueue, kRunQueue, kStatus, kCancel, kResend };

struct Options {
  std::optional<std::string> ini;
  std::optional<std::string> to;
  std::optional<std::string> name;
  std::optional<std::string> log;
  std::optional<Carrier> carrier;
  std::optional<int> group;
  std::optional<int> mode;
  bool numeric = false;
  bool dryRun = false;
  bool quiet = false;
  bool json = false;
  bool noAnswers = false;
  int waitSeconds = 0;
  std::vector<std::string> positional;

  Task task = Task::kSend;
  std::string jobId;  // --cancel, --resend
  bool once = false;
  // A queued job's window, retries and command; unset: the defaults.
  std::optional<std::pair<int, int>> notBefore;  // hour, minute
  std::optional<int> expireMinutes;
  std::optional<int> attempts;
  std::optional<int> retryDelayMinutes;
  std::optional<std::string> onDone;
};

int Usage(std::string_view problem) {
  std::fprintf(stderr, "beepline-send: %.*s\nTry 'beepline-send --help'.\n",
               static_cast<int>(problem.size()), problem.data());
  return kExitUsage;
}

// A whole number in [low, high], or nullopt.
std::optional<int> Number(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// 0 when the options are good, -1 after --help or --version, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      options.positional.emplace_back(arg);
      continue;
    }
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--ntt" || arg == "--tele") {
      const Carrier carrier = arg == "--ntt" ? Carrier::kNttDocomo : Carrier::kTeleMessage;
      if (options.carrier && *options.carrier != carrier) {
        return Usage("--ntt and --tele exclude each other");
      }
      options.carrier = carrier;
    } else if (arg == "--numeric") {
      options.numeric = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-answers") {
      options.noAnswers = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? -1 : kExitUsage;
    } else if (arg == "--version") {
      std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? -1 : kExitUsage;
    } else if (arg == "--group" || arg == "--mode" || arg == "--wait") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage(std::string(arg) + " needs a value");
      const int high = arg == "--group" ? 5 : arg == "--mode" ? 2 : 86400;
      const std::optional<int> n = Number(*text, arg == "--wait" ? 0 : 1, high);
      if (!n) {
        return Usage(std::string(arg) + " takes a whole number from " +
                     (arg == "--wait" ? "0" : "1") + " to " + std::to_string(high) + ", not '" +
                     std::string(*text) + "'");
      }
      if (arg == "--group") options.group = *n;
      if (arg == "--mode") options.mode = *n;
      if (arg == "--wait") options.waitSeconds = *n;
    } else if (arg == "--ini" || arg == "--to" || arg == "--name" || arg == "--log") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage(std::string(arg) + " needs a value");
      std::optional<std::string>& field = arg == "--ini"    ? options.ini
                                          : arg == "--to"   ? options.to
                                          : arg == "--name" ? options.name
                                                            : options.log;
      field = std::string(*text);
    } else if (arg == "--queue" || arg == "--run-queue" || arg == "--status" || arg == "--cancel" ||
               arg == "--resend") {
      const Task task = arg == "--queue"       ? Task::kQueue
                        : arg == "--run-queue" ? Task::kRunQueue
                        : arg == "--status"    ? Task::kStatus
                        : arg == "--cancel"    ? Task::kCancel
                                               : Task::kResend;
      if (options.task != Task::kSend && options.task != task) {
        return Usage("--queue, --run-queue, --status, --cancel and --resend exclude each other");
      }
      options.task = task;
      if (task == Task::kCancel || task == Task::kResend) {
        const std::optional<std::string_view> text = value();
        if (!text) return Usage(std::string(arg) + " needs a job id");
        if (!queue::IsValidJobId(*text)) {
          return Usage("'" + std::string(*text) + "' is no job id (see --status)");
        }
        options.jobId = std::string(*text);
      }
    } else if (arg == "--once") {
      options.once = true;
    } else if (arg == "--not-before") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage("--not-before needs a time HH:MM");
      const std::size_t colon = text->find(':');
      const std::optional<int> hour =
          colon == std::string_view::npos ? std::nullopt : Number(text->substr(0, colon), 0, 23);
      const std::optional<int> minute = colon == std::string_view::npos || text->size() - colon != 3
                                            ? std::nullopt
                                            : Number(text->substr(colon + 1), 0, 59);
      if (!hour || !minute || colon == 0 || colon > 2) {
        return Usage("--not-before takes a local time HH:MM, not '" + std::string(*text) + "'");
      }
      options.notBefore = std::pair(*hour, *minute);
    } else if (arg == "--expire" || arg == "--attempts" || arg == "--retry-delay") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage(std::string(arg) + " needs a value");
      const int high = arg == "--expire"     ? kMaxExpireMinutes
                       : arg == "--attempts" ? kMaxAttempts
                                             : kMaxRetryDelayMinutes;
      const std::optional<int> n = Number(*text, 1, high);
      if (!n) {
        return Usage(std::string(arg) + " takes a whole number from 1 to " + std::to_string(high) +
                     ", not '" + std::string(*text) + "'");
      }
      (arg == "--expire"     ? options.expireMinutes
       : arg == "--attempts" ? options.attempts
                             : options.retryDelayMinutes) = *n;
    } else if (arg == "--on-done") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage("--on-done needs a command");
      options.onDone = std::string(*text);
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }

  const bool jobOptions = options.notBefore || options.expireMinutes || options.attempts ||
                          options.retryDelayMinutes || options.onDone;
  if (jobOptions && options.task != Task::kQueue) {
    return Usage("--not-before, --expire, --attempts, --retry-delay and --on-done go with --queue");
  }
  if (options.once && options.task != Task::kRunQueue) return Usage("--once goes with --run-queue");
  if (options.task == Task::kQueue && (options.dryRun || options.waitSeconds > 0)) {
    return Usage("--dry-run and --wait do not go with --queue (the runner waits for the port)");
  }
  if (options.task != Task::kSend && options.task != Task::kQueue) {
    const bool sendOptions = options.to || options.name || options.carrier || options.group ||
                             options.mode || options.numeric || options.dryRun ||
                             options.waitSeconds > 0;
    const bool runnerOptions = options.ini || options.log || options.noAnswers || options.quiet;
    if (!options.positional.empty() || sendOptions ||
        (options.task != Task::kRunQueue && runnerOptions) ||
        (options.task != Task::kStatus && options.json)) {
      return Usage(options.task == Task::kRunQueue
                       ? "--run-queue takes only --once, --ini, --log, --no-answers and --quiet"
                   : options.task == Task::kStatus ? "--status takes only --json"
                                                   : "--cancel and --resend take only a job id");
    }
    return 0;
  }

  if (options.to) {
    if (options.carrier || options.group || options.mode || options.name) {
      return Usage("--to takes the carrier, group or mode and name from the phone book entry");
    }
    if (options.positional.size() != 1) return Usage("--to NAME takes one MESSAGE and no NUMBER");
  } else if (options.positional.size() != 2) {
    return Usage(options.positional.size() < 2 ? "NUMBER and MESSAGE are needed"
                                               : "only NUMBER and MESSAGE are taken");
  }
  const Carrier carrier = options.carrier.value_or(Carrier::kNttDocomo);
  if (options.group && carrier != Carrier::kNttDocomo) {
    return Usage("--group is for NTT DoCoMo pagers");
  }
  if (options.mode && carrier != Carrier::kTeleMessage) {
    return Usage("--mode is for Tele Message pagers (--tele)");
  }
  if (options.name) {
    for (const char c : *options.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        return Usage("--name may not hold line ends or other control characters");
      }
    }
  }
  return 0;
}

// Stores the checked page as a job with its window, retries and command.
int Queue(const Options& options, const LoadedSettings& loaded, const Recipient& recipient,
          const SendContext& send, Report& report) {
  const QueueDefaults defaults = ReadQueueDefaults(loaded.doc, report);
  queue::Job job;
  job.created = queue::SystemClock().Now();
  job.number = recipient.number;
  job.carrier = send.Carrier;
  job.numeric = send.Numeric;
  job.nttGroup = send.NttGroup;
  job.teleMode = send.TeleMode;
  job.logName = recipient.logName.value_or(std::string());
  job.message = send.MessageText;
  job.codeString = send.CodeString;
  if (options.notBefore) {
    job.notBefore = NextTimeOfDay(options.notBefore->first, options.notBefore->second, job.created);
  }
  job.expireMinutes = options.expireMinutes.value_or(queue::kDefaultExpireMinutes);
  job.maxAttempts = options.attempts.value_or(defaults.attempts);
  job.retryDelaySeconds = options.retryDelayMinutes.value_or(defaults.retryDelayMinutes) * 60;
  job.onDone = options.onDone.value_or(defaults.onDone);
  return StoreJob(job, options.json, report);
}

int Run(const Options& options) {
  switch (options.task) {
    case Task::kSend:
    case Task::kQueue:
      break;
    case Task::kRunQueue: {
      RunnerOptions runner;
      runner.ini = options.ini;
      runner.logPath = options.log ? fs::path(*options.log) : fs::path("bell.log");
      runner.quiet = options.quiet;
      runner.blind = options.noAnswers;
      runner.once = options.once;
      return RunQueue(runner);
    }
    case Task::kStatus:
      return ShowQueueStatus(options.json);
    case Task::kCancel:
      return CancelQueuedJob(options.jobId);
    case Task::kResend:
      return ResendQueuedJob(options.jobId);
  }

  Report report(options.quiet, options.json);
  LoadedSettings loaded;
  if (!LoadSettings(options.ini, loaded, report)) {
    report.Outcome("settings", kExitSettings);
    return kExitSettings;
  }
  const AppSettings& settings = loaded.settings;

  // The recipient.
  Recipient recipient;
  if (options.to) {
    std::optional<Recipient> found = FindRecipient(settings, *options.to, report);
    if (!found) {
      report.Outcome("not-found", kExitRefused);
      return kExitRefused;
    }
    recipient = *found;
  } else {
    recipient.number = options.positional[0];
    recipient.carrier = options.carrier.value_or(Carrier::kNttDocomo);
    if (options.group) recipient.group = static_cast<NttPagerGroup>(*options.group);
    if (options.mode) recipient.mode = static_cast<TeleDisplayMode>(*options.mode);
    if (options.name) recipient.logName = sjis::FromUtf8(*options.name);
  }
  if (!IsDialable(recipient.number)) {
    report.Tell("'" + recipient.number +
                "' is no pager number: only digits, '*', '#', ',' and '-' are dialled");
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }

  // The message, as the message edit would hand it over.
  std::string utf8 = options.positional.back();
  if (utf8 == "-") {
    if (!std::getline(std::cin, utf8)) {
      return Usage("no message on standard input");
    }
    if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  }
  const std::optional<std::vector<Utf8Char>> chars = SplitUtf8(utf8);
  if (!chars) {
    report.Tell("the message is not UTF-8 (byte " + std::to_string(Utf8ErrorAt(utf8) + 1) + ")");
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }
  SendContext send;
  send.PagerNumber = recipient.number;
  send.MessageText = sjis::FromUtf8(utf8);
  send.Carrier = recipient.carrier;
  send.Numeric = options.numeric ? 1 : 0;
  send.NttGroup = recipient.group;
  send.TeleMode = recipient.mode;
  report.Send(send, utf8);

  // Refused here as the window refuses it: nothing is opened for it.
  if (!CheckPage(settings, send, *chars, report)) {
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }
  const std::string code = send.CodeString;
  report.Code(code);

  if (options.task == Task::kQueue) return Queue(options, loaded, recipient, send, report);

  const std::string comName = "COM" + std::to_string(settings.CommPort + 1);
  const std::string device(loaded.ports.DeviceFor(comName));
  report.Port(comName, device);
  const std::vector<PlannedStep> plan = SendSchedule::Plan(settings, send.Carrier, code.size());
  report.Plan(plan);
  const fs::path logPath = options.log ? fs::path(*options.log) : fs::path("bell.log");
  if (options.dryRun) {
    report.DryRun(settings, send, logPath.string());
    return kExitSent;
  }

  // The send.
  CatchEndSignals();
  RunOptions runOptions;
  runOptions.portWait = std::chrono::seconds(options.waitSeconds);
  runOptions.blind = options.noAnswers;
  runOptions.waitingUpdates = report.ShowsWaiting();
  bool logged = false;
  const RunResult result = SendPage(loaded, send, recipient, logPath, runOptions, report, logged);
  report.Finish(result, logged, logPath.string(), EndSignalName());
  return ExitOf(result.end);
}

}  // namespace
}  // namespace beepline::tools

int main(int argc, char** argv) {
  using namespace beepline::tools;
  // A reader of the object that went away must not end a send half-way.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  return Run(options);
}
