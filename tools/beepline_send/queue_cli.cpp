/*
 * Turns the stored jobs of the user's queue folder into modem calls and exit statuses. RunQueue
 * opens the folder store and builds a QueueRunner on a sender that makes one call per job and a
 * teller that reports ended jobs; then it makes one pass or loops until a signal. The sender gives
 * each call's end as a SendOutcome, from which the runner decides on a retry, an end or a wait.
 * Storing, listing, cancelling and resending open the same folder without the runner's lock. End
 * signals are shared state: a send may take one, or it may stay pending for the loop's signalfd.
 */
#include "queue_cli.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "queue/folder_store.h"
#include "queue/on_done.h"
#include "page.h"
#include "queue/runner.h"
#include "queue/status.h"
#include "queue/store.h"
#include "queue/watcher.h"
#include "send/schedule/send_schedule.h"
#include "send_run.h"
#include "shared/sjis.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;
using queue::Job;
using queue::SendOutcome;
using queue::StoreResult;
using queue::TimeMs;

// The pending check and the signalfd mask are both built from this list. A signal added here also
// needs its name in RaiseEndSignalAgain and in RunQueue's kStopped case, or it is taken for
// SIGTERM.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A whole number in [low, high] in digits alone, or nullopt.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  // Six digits at most keep value at 999999 or less, so the sum below cannot overflow an int.
  // Leading zeros count too: "0000001" is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The flush brings a full disk or a closed pipe to light here, while the exit status can still
// tell of it.
bool PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Whether the number was dialled in this run: after that the call may have
// reached the centre.
bool Dialled(const RunResult& result) {
  for (const StepTiming& step : result.steps) {
    if (step.step == SendStep::kDial) return true;
  }
  return false;
}
// Stricter than Dialled: a call can be dialled and fail before its first code, and such a page may
// be tried again.
bool CodesWentOut(const RunResult& result) {
  for (const StepTiming& step : result.steps) {
    if (step.step == SendStep::kCode) return true;
  }
  return false;
}

// Sees an end signal that is blocked and not yet delivered, and leaves it pending. One that a
// handler has already taken no longer shows here, so callers ask EndSignalCame() as well.
bool EndSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  for (const int signal : kEndSignals) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

// An end signal that a send took before it dialled is made pending again, so
// that the runner's sleep (which watches the signals) ends at once.
void RaiseEndSignalAgain() {
  const std::string name = EndSignalName();
  const int signal = name == "SIGINT" ? SIGINT : name == "SIGHUP" ? SIGHUP : SIGTERM;
  // The end signals are blocked outside the send's waits: this only marks it.
  ::raise(signal);
}

// The modem's failure as an outcome of the queue.
SendOutcome FailureOutcome(const RunResult& result) {
  // Without a result code from the modem there is nothing to tell busy from no answer, so the
  // general modem error stands.
  if (!result.failure || !result.failure->answer.code) return SendOutcome::kModemError;
  switch (*result.failure->answer.code) {
    case ResultCode::kBusy:
      return SendOutcome::kBusy;
    case ResultCode::kNoAnswer:
      return SendOutcome::kNoAnswer;
    case ResultCode::kNoDialtone:
      return SendOutcome::kNoDialtone;
    case ResultCode::kNoCarrier:
      return SendOutcome::kNoCarrier;
    case ResultCode::kOk:
    case ResultCode::kConnect:
    case ResultCode::kRing:
    case ResultCode::kError:
      break;
  }
  return SendOutcome::kModemError;
}

// Sends a job on the road of a single send: BEEPLINE.INI read afresh for
// every job, the same check, port, lock, schedule and bell.log line. The
// port is never waited for here: a held port is the runner's to wait for,
// without counting an attempt.
class ModemPageSender final : public queue::PageSender {
 public:
  explicit ModemPageSender(const RunnerOptions& options) : m_options(options) {}

  // Makes one attempt and gives its outcome. kPortHeld has a special meaning for RunOnce: no call
  // is recorded and the pass ends, with the line held for a while. After the other outcomes,
  // except kInterrupted, the pass goes on to the next due job.
  SendOutcome Send(const Job& job) override {
    Report report(m_options.quiet, false);
    // Stopping now: nothing is opened, nothing counted.
    if (EndSignalCame() || EndSignalPending()) return SendOutcome::kPortHeld;
    LoadedSettings loaded;
    if (!LoadSettings(m_options.ini, loaded, report)) return SendOutcome::kModemSilent;

    SendContext send;
    send.PagerNumber = job.number;
    send.MessageText = job.message;
    send.Carrier = job.carrier;
    send.Numeric = job.numeric;
    send.NttGroup = job.nttGroup;
    send.TeleMode = job.teleMode;
    const std::string utf8 = sjis::ToUtf8(job.message);
    report.Tell("job " + job.id + ": to " + job.number);
    report.Send(send, utf8);
    if (!IsDialable(job.number)) {
      report.Tell("'" + job.number + "' is no pager number");
      return SendOutcome::kRefused;
    }
    // The settings may have changed since the page was queued: it is
    // checked again as it would be sent now.
    const std::vector<Utf8Char> chars = SplitUtf8(utf8).value_or(std::vector<Utf8Char>{});
    // The code string is not copied from the job: it is read only after this check, for the report
    // and the plan. Text that cannot be split arrives here as an empty list of characters.
    if (!CheckPage(loaded.settings, send, chars, report)) return SendOutcome::kRefused;
    report.Code(send.CodeString);
    // CommPort counts from 0, so 0 is COM1 and 3 is COM4.
    const std::string comName = "COM" + std::to_string(loaded.settings.CommPort + 1);
    report.Port(comName, std::string(loaded.ports.DeviceFor(comName)));
    report.Plan(SendSchedule::Plan(loaded.settings, send.Carrier, send.CodeString.size()));

    Recipient recipient;
    recipient.number = job.number;
    recipient.carrier = job.carrier;
    recipient.group = job.nttGroup;
    recipient.mode = job.teleMode;
    if (!job.logName.empty()) recipient.logName = job.logName;
    RunOptions runOptions;
    runOptions.blind = m_options.blind;
    bool logged = false;
    const RunResult result =
        SendPage(loaded, send, recipient, m_options.logPath, runOptions, report, logged);
    report.Finish(result, logged, m_options.logPath.string(), EndSignalName());

    // What matters in this mapping is how far the call got, since a page that may have reached the
    // pager must not be sent twice without the user's word.
    switch (result.end) {
      case RunEnd::kSent:
        return SendOutcome::kSent;
      case RunEnd::kPortHeld:
        return SendOutcome::kPortHeld;
      case RunEnd::kPortFailed:
      case RunEnd::kModemSilent:
        return SendOutcome::kModemSilent;
      case RunEnd::kLineFailed:
        // Once codes have gone out the page may have reached the pager: it
        // is possibly sent, never retried unasked.
        if (CodesWentOut(result)) return SendOutcome::kInterrupted;
        // A line that failed after kDial but before kCode gives kNoCarrier; with neither step it
        // gives kModemSilent. The codes have to be asked about first, because a call that sent
        // codes was dialled as well.
        return Dialled(result) ? SendOutcome::kNoCarrier : SendOutcome::kModemSilent;
      case RunEnd::kModemFailed:
        return FailureOutcome(result);
      case RunEnd::kInterrupted:
        // After dialling, the page's fate is open and the runner must stop. Before it, nothing has
        // gone out: the job is handed back as if the port were held, and the signal is raised
        // again because the send has used it up.
        if (Dialled(result)) return SendOutcome::kInterrupted;
        RaiseEndSignalAgain();
        return SendOutcome::kPortHeld;
    }
    return SendOutcome::kModemSilent;
  }

 private:
  // Held by reference: the options must outlive the sender, as they do in RunQueue.
  const RunnerOptions& m_options;
};

// Tells of every job that ends and runs its on-done command.
class EndTeller final : public queue::JobEndListener {
 public:
  explicit EndTeller(Report& report) : m_report(report) {}
  // Called for possibly sent jobs too, not just for ended ones. Both additions can appear: a job
  // that was tried once and then ran out of time shows its last outcome and "(expired)".
  void JobEnded(const Job& job) override {
    std::string text = "job " + job.id + " " + std::string(queue::StateName(job.state));
    if (const std::optional<SendOutcome> last = queue::LastOutcome(job)) {
      text += " (" + std::string(queue::OutcomeName(*last)) + ")";
    }
    if (job.expired) text += " (expired)";
    m_report.Tell(text);
    m_commands.JobEnded(job);
  }
  void Reap() { m_commands.Reap(); }

 private:
  Report& m_report;
  queue::OnDoneCommands m_commands;
};

// The user's queue folder, or empty after the reason.
fs::path QueueFolder(Report& report) {
  fs::path folder = queue::DefaultQueueFolder();
  if (folder.empty()) report.Tell("there is no home folder for the queue");
  return folder;
}

}  // namespace

// Fields start at their built-in defaults and change only for a usable value. A missing or blank
// key keeps the default silently; Attempts=100 is above kMaxAttempts (99), so it is told and the
// default kept.
QueueDefaults ReadQueueDefaults(const profile::IniDocument& doc, Report& report) {
  QueueDefaults defaults;
  // The field still holds its default when the message is made, so the number told there is the
  // one that will be used.
  const auto number = [&](std::string_view key, int high, int& field) {
    const std::optional<std::string_view> text = doc.Find("Queue", key);
    if (!text) return;
    const std::string_view value = Trimmed(*text);
    if (value.empty()) return;
    if (const std::optional<int> n = WholeNumber(value, 1, high)) {
      field = *n;
    } else {
      report.Tell("[Queue] " + std::string(key) + "=" + sjis::ToUtf8(value) +
                  " is no whole number from 1 to " + std::to_string(high) + "; " +
                  std::to_string(field) + " is used");
    }
  };
  number("Attempts", kMaxAttempts, defaults.attempts);
  number("RetryDelay", kMaxRetryDelayMinutes, defaults.retryDelayMinutes);
  if (const std::optional<std::string_view> command = doc.Find("Queue", "OnDone")) {
    defaults.onDone = sjis::ToUtf8(Trimmed(*command));
  }
  return defaults;
}

// Tries the time of day today, then on the next two days, and takes the first that is not before
// now. At 10:00:00.500, a wish for 10:00 gives 10:00:00.000, which is already past, so tomorrow's
// is returned.
TimeMs NextTimeOfDay(int hour, int minute, TimeMs now) {
  const time_t seconds = static_cast<time_t>(now / queue::kMsPerSecond);
  tm local{};
  ::localtime_r(&seconds, &local);
  for (int days = 0; days < 3; ++days) {
    // A fresh copy each round, because mktime rewrites its argument. It also carries a day past
    // the month's end, so 32 January becomes 1 February.
    tm at = local;
    at.tm_mday += days;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = 0;
    // Lets mktime find out whether summer time holds on that day; the flag copied from today could
    // be an hour off after a change of clocks.
    at.tm_isdst = -1;
    const time_t t = ::mktime(&at);
    if (t != static_cast<time_t>(-1) && static_cast<TimeMs>(t) * queue::kMsPerSecond >= now) {
      return static_cast<TimeMs>(t) * queue::kMsPerSecond;
    }
  }
  // Reached only if none of the three days gave a usable time; the job is then due at once.
  return now;
}

int StoreJob(Job& job, bool json, Report& report) {
  const fs::path folder = QueueFolder(report);
  if (folder.empty()) return kExitQueue;
  queue::FolderJobStore store(folder);
  // The id is read from job only after Add has succeeded.
  if (store.Add(job) != StoreResult::kOk) {
    report.Tell("the page is not queued: " + store.LastError());
    return kExitQueue;
  }
  const std::string text =
      json ? "{\"outcome\":\"queued\",\"id\":\"" + job.id + "\"}\n" : job.id + "\n";
  return PrintLine(text) ? kExitSent : kExitQueue;
}

int RunQueue(const RunnerOptions& options) {
  Report report(options.quiet, false);
  LoadedSettings loaded;
  // A settings file that cannot be read is told now, not at the first job.
  if (!LoadSettings(options.ini, loaded, report)) return kExitSettings;
  const fs::path folder = QueueFolder(report);
  if (folder.empty()) return kExitQueue;

  // The signals are caught before the descriptor is made and before the runner starts, so that an
  // end signal during Start does not kill the process halfway through its repairs.
  CatchEndSignals();
  sigset_t ends;
  sigemptyset(&ends);
  for (const int signal : kEndSignals) sigaddset(&ends, signal);
  // Non-blocking, so the read after the loop cannot hang when no signal is waiting; close-on-exec
  // keeps it out of programs started by exec. A failure matters only to the loop: a single pass
  // works without it.
  const int signals = ::signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);

  queue::FolderJobStore store(folder);
  queue::SystemClock clock;
  ModemPageSender sender(options);
  EndTeller teller(report);
  // Declared after the store, clock, sender and teller it is built on, and so destroyed before
  // them.
  queue::QueueRunner runner(store, clock, sender, teller);
  std::string reason;
  if (!runner.Start(&reason)) {
    report.Tell(reason);
    if (signals >= 0) ::close(signals);
    return kExitPort;
  }

  // RunOnce gives kInterrupted for two events: an end signal during a call, and a line lost after
  // codes went out. Only the first is a stop by the user, and EndSignalCame() tells them apart.
  const auto interrupted = [&] {
    if (!EndSignalCame()) return kExitPort;  // the line failed after the codes
    report.Tell("stopped by " + EndSignalName() + " during a call: the page is possibly sent");
    return kExitInterrupted;
  };
  int status = kExitSent;
  if (options.once) {
    switch (runner.RunOnce()) {
      // Nothing more is due. The status stays kExitSent even if single pages failed in this pass.
      case queue::RunResult::kIdle:
        break;
      case queue::RunResult::kLineHeld:
        // The sender also answers kPortHeld when it is told to stop, so the signals are asked
        // before another program is blamed for the port.
        if (EndSignalCame() || EndSignalPending()) {
          status = kExitInterrupted;
        } else {
          report.Tell("the port is held by another program: the due jobs wait");
          status = kExitPort;
        }
        break;
      case queue::RunResult::kInterrupted:
        status = interrupted();
        break;
      case queue::RunResult::kStoreFailed:
        report.Tell(runner.LastProblem());
        status = kExitQueue;
        break;
    }
  } else {
    queue::QueueWatcher watcher(store.Root());
    // The loop sleeps on both the folder watch and the signals. Without either it would miss new
    // jobs or could not be stopped in order, so it is not entered.
    if (!watcher.Ok() || signals < 0) {
      report.Tell("cannot watch " + store.Root().string() + " for new jobs");
      status = kExitQueue;
    } else {
      const queue::LoopEnd end = queue::RunQueueLoop(
          runner, watcher, clock, signals,
          [&report](std::string_view problem) { report.Tell(std::string(problem)); });
      switch (end) {
        case queue::LoopEnd::kStopped: {
          signalfd_siginfo info{};
          // Takes the signal off the descriptor just to name it; a short or failed read falls back
          // to SIGTERM. A stop between calls is the normal end of the loop, so the status stays
          // kExitSent.
          const ssize_t n = ::read(signals, &info, sizeof info);
          const char* name =
              n == static_cast<ssize_t>(sizeof info) && info.ssi_signo == SIGINT   ? "SIGINT"
              : n == static_cast<ssize_t>(sizeof info) && info.ssi_signo == SIGHUP ? "SIGHUP"
                                                                                   : "SIGTERM";
          report.Tell(std::string("stopped by ") + name);
          break;
        }
        case queue::LoopEnd::kInterrupted:
          status = interrupted();
          break;
        case queue::LoopEnd::kFailed:
          report.Tell("cannot watch " + store.Root().string() + " for new jobs");
          status = kExitQueue;
          break;
      }
    }
  }
  teller.Reap();
  if (signals >= 0) ::close(signals);
  return status;
}

int ShowQueueStatus(bool json) {
  Report report(false, false);
  const fs::path folder = QueueFolder(report);
  if (folder.empty()) return kExitQueue;
  queue::FolderJobStore store(folder);
  const queue::JobList list = store.List(queue::JobSet::kAll);
  const std::string text = json ? queue::FormatStatusJson(list) : queue::FormatStatusTable(list);
  return PrintLine(text) ? kExitSent : kExitQueue;
}

namespace {

// The reason a cancel or resend was refused, and its exit status.
int Refused(queue::JobStore& store, const std::string& id, StoreResult result,
            std::string_view what, Report& report) {
  // Takes the success as well, so the callers can pass on whatever result they got.
  switch (result) {
    case StoreResult::kOk:
      return kExitSent;
    case StoreResult::kNotFound:
      report.Tell("there is no job " + id + " in the queue");
      return kExitRefused;
    case StoreResult::kWrongState: {
      // Read after the refusal, so the state told may be newer than the one that caused it. If the
      // job cannot be read at this moment, it is called "changing".
      const std::optional<Job> job = store.Read(id);
      report.Tell("job " + id + " is " +
                  (job ? std::string(queue::StateName(job->state)) : std::string("changing")) +
                  ": " + std::string(what));
      return kExitRefused;
    }
    case StoreResult::kFailed:
      report.Tell(store.LastError());
      return kExitQueue;
  }
  return kExitQueue;
}

}  // namespace

// Works beside a running runner without its lock: the change is made only from the states that
// CancelJob lists, so a job being dialled is refused. The teller makes a cancelled job run its
// on-done command like other ended jobs.
int CancelQueuedJob(const std::string& id) {
  Report report(false, false);
  const fs::path folder = QueueFolder(report);
  if (folder.empty()) return kExitQueue;
  queue::FolderJobStore store(folder);
  queue::SystemClock clock;
  EndTeller teller(report);
  const StoreResult result = queue::CancelJob(store, id, clock.Now(), teller);
  return Refused(store, id, result, "only a queued, waiting or possibly sent job can be cancelled",
                 report);
}

// Only puts the job back in the queue, with its reopening time set to now; a runner has to send
// it. No job ends here, so no teller is needed.
int ResendQueuedJob(const std::string& id) {
  Report report(false, false);
  const fs::path folder = QueueFolder(report);
  if (folder.empty()) return kExitQueue;
  queue::FolderJobStore store(folder);
  queue::SystemClock clock;
  const StoreResult result = queue::ResendJob(store, id, clock.Now());
  if (result == StoreResult::kOk) report.Tell("job " + id + " is queued again");
  return Refused(store, id, result, "only a possibly sent job is sent again", report);
}

}  // namespace beepline::tools
