#include "tools/beepline_send/queue_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "queue/defaults.h"
#include "queue/folder_store.h"
#include "queue/modem_sender.h"
#include "queue/on_done.h"
#include "queue/port_wanted.h"
#include "queue/runner.h"
#include "queue/status.h"
#include "queue/store.h"
#include "queue/watcher.h"
#include "send/page/end_signals.h"
#include "shared/sjis.h"
#include "shared/utf8.h"
#include "tools/beepline_send/exit_status.h"
#include "tools/beepline_send/store_open.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;
using queue::Job;
using queue::StoreResult;

// False, with the reason in errno, when standard output cannot take text.
bool PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Tells of every job that ends and runs its on-done command.
class EndTeller final : public queue::JobEndListener {
 public:
  explicit EndTeller(Report& report) : m_report(report) {}
  void JobEnded(const Job& job) override {
    std::string text = "job " + job.id + " " + std::string(queue::StateName(job.state));
    if (const std::optional<queue::SendOutcome> last = queue::LastOutcome(job)) {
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

// The runner's sends in the tool's words: a fresh report for each job.
class RunnerTeller final : public queue::SendTeller {
 public:
  RunnerTeller(Report& report, const Options& options)
      : m_report(report), m_quiet(options.quiet), m_json(options.json) {}
  std::unique_ptr<page::PageObserver> ObserverFor(const Job& job) override {
    auto report = std::make_unique<Report>(m_quiet, m_json);
    report->SetJob(job.id);
    report->Tell("job " + job.id + ": to " + job.number);
    report->Page(queue::PageOf(job), sjis::ToUtf8(job.message));
    return report;
  }
  void Problem(const std::string& text) override { m_report.Tell(text); }

 private:
  Report& m_report;
  bool m_quiet;
  bool m_json;
};

// The store that --store or the settings' [Queue] Store= chooses, or null
// with the reason; the settings' problems go to tell.
std::unique_ptr<queue::JobStore> OpenChosenStore(
    const Options& options, const profile::IniDocument& doc, bool runner,
    const std::function<void(const std::string&)>& tell, std::string& reason,
    StoreChoice* chosen = nullptr) {
  std::vector<std::string> problems;
  StoreChoice choice = ChooseStore(options.store, doc, problems);
  choice.runner = runner;
  for (const std::string& problem : problems) tell(problem);
  std::unique_ptr<queue::JobStore> store = OpenStore(choice, &reason);
  if (chosen) *chosen = choice;
  return store;
}

Job NewJob(const Options& options, const queue::QueueDefaults& defaults,
           const page::Recipient& recipient, const page::PageCheck& check) {
  Job job;
  job.created = queue::SystemClock().Now();
  job.number = recipient.number;
  job.carrier = check.send.Carrier;
  job.numeric = check.send.Numeric;
  job.nttGroup = check.send.NttGroup;
  job.teleMode = check.send.TeleMode;
  job.logName = recipient.logName.value_or(std::string());
  job.message = check.send.MessageText;
  job.codeString = check.send.CodeString;
  job.origin = "beepline-send";
  if (options.notBefore) {
    job.notBefore =
        queue::NextTimeOfDay(options.notBefore->first, options.notBefore->second, job.created);
  }
  job.expireMinutes = options.expireMinutes.value_or(queue::kDefaultExpireMinutes);
  job.maxAttempts = options.attempts.value_or(defaults.attempts);
  job.retryDelaySeconds =
      options.retryDelayMinutes
          ? *options.retryDelayMinutes * 60
          : defaults.retryDelaySeconds.value_or(defaults.retryDelayMinutes * 60);
  job.onDone = options.onDone.value_or(defaults.onDone);
  if (options.via) job.via = queue::ParseVia(*options.via).value_or(std::string());
  return job;
}

// The runner's status once a send was interrupted; possiblySent says
// whether its codes were on their way.
int Interrupted(Report& report, bool possiblySent) {
  if (!page::EndSignalCame()) return kExitPort;  // the line failed during the call
  report.Tell("stopped by " + std::string(page::EndSignalName(page::EndSignal())) +
              (possiblySent ? " during a call: the page is possibly sent"
                            : " during a call, before the codes: the job waits for its retry"));
  return kExitInterrupted;
}

// The runner's status once an end signal ended a wait for the store.
int StoppedWaiting(const queue::QueueRunner& runner, Report& report) {
  report.Tell("stopped by " + std::string(page::EndSignalName(page::EndSignalCameOrPending())) +
              ": " + runner.LastProblem());
  return kExitInterrupted;
}

// --run-queue --once: what is due now, then the end.
int RunDueJobs(queue::QueueRunner& runner, Report& report) {
  const queue::RunResult result = runner.RunOnce();
  switch (result) {
    case queue::RunResult::kIdle:
      return kExitSent;
    case queue::RunResult::kLineHeld:
      if (page::EndSignalCame() || page::EndSignalPending()) return kExitInterrupted;
      report.Tell("the port is held by another program: the due jobs wait");
      return kExitPort;
    case queue::RunResult::kInterrupted:
    case queue::RunResult::kCallStopped:
      return Interrupted(report, result == queue::RunResult::kInterrupted);
    case queue::RunResult::kStoreFailed:
      report.Tell(runner.LastProblem());
      return kExitQueue;
    case queue::RunResult::kStopped:
      return StoppedWaiting(runner, report);
  }
  return kExitQueue;
}

// --run-queue: the runner's life until an end signal.
int RunUntilStopped(queue::QueueRunner& runner, queue::JobStore& store, int signals,
                    Report& report) {
  std::string reason;
  const std::unique_ptr<queue::StoreWaker> waker = store.Watch(&reason);
  if (!waker || signals < 0) {
    report.Tell(waker ? "cannot catch the end signals" : reason);
    return kExitQueue;
  }
  queue::SystemClock clock;
  const queue::LoopEnd end = queue::RunQueueLoop(
      runner, *waker, clock, signals,
      [&report](std::string_view problem) { report.Tell(std::string(problem)); });
  switch (end) {
    case queue::LoopEnd::kStopped: {
      const std::string_view name = page::EndSignalName(page::ReadEndSignalFd(signals));
      report.Tell("stopped by " + std::string(name.empty() ? "SIGTERM" : name));
      return kExitSent;
    }
    case queue::LoopEnd::kInterrupted:
    case queue::LoopEnd::kCallStopped:
      return Interrupted(report, end == queue::LoopEnd::kInterrupted);
    case queue::LoopEnd::kStoreStopped:
      return StoppedWaiting(runner, report);
    case queue::LoopEnd::kFailed:
      report.Tell("cannot wait for new jobs: " + std::string(std::strerror(errno)));
      return kExitQueue;
  }
  return kExitQueue;
}

// What a command on the queue says: its problems on standard error (not
// with --quiet) and, with --json, its outcome as one object at the end
// (--status: the status object, or nothing when there is none).
class QueueCommandReport {
 public:
  explicit QueueCommandReport(const Options& options)
      : m_report(options.quiet, false),
        m_json(options.json && options.task != Task::kStatus),
        m_id(options.jobId) {}
  Report& Told() { return m_report; }
  void Problem(const std::string& text) {
    m_reason = text;
    m_report.Tell(text);
  }
  // The exit status, after the object.
  int End(std::string_view outcome, int exitStatus) {
    if (!m_json) return exitStatus;
    nlohmann::ordered_json object = {{"outcome", outcome}, {"exit", exitStatus}};
    if (!m_id.empty()) object["id"] = m_id;
    if (!m_reason.empty()) object["reason"] = AsUtf8(m_reason);
    PrintLine(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    return exitStatus;
  }

 private:
  Report m_report;
  bool m_json;
  std::string m_id;
  std::string m_reason;
};

// The settings file that every command reads first (it names the store);
// false after the reason.
bool SettingsRead(const Options& options, page::LoadedSettings& loaded,
                  QueueCommandReport& report) {
  std::string problem;
  if (page::LoadSettings(options.ini, loaded, problem)) return true;
  report.Problem(problem);
  return false;
}

// The store of the queue for a command, or null after the reason.
std::unique_ptr<queue::JobStore> OpenQueue(const Options& options,
                                           const page::LoadedSettings& loaded,
                                           QueueCommandReport& report) {
  std::string reason;
  std::unique_ptr<queue::JobStore> store = OpenChosenStore(
      options, loaded.doc, false, [&report](const std::string& text) { report.Told().Tell(text); },
      reason);
  if (!store) report.Problem(reason);
  return store;
}

// The end of a cancel or resend: done as outcome, or the reason it was
// refused, and the exit status.
int Ended(queue::JobStore& store, const std::string& id, StoreResult result,
          std::string_view outcome, std::string_view what, QueueCommandReport& report) {
  switch (result) {
    case StoreResult::kOk:
      return report.End(outcome, kExitSent);
    case StoreResult::kNotFound:
      report.Problem("there is no job " + id + " in the queue");
      return report.End("not-found", kExitRefused);
    case StoreResult::kWrongState:
    case StoreResult::kLost:
    case StoreResult::kDuplicate: {
      const std::optional<Job> job = store.Read(id);
      report.Problem("job " + id + " is " +
                     (job ? std::string(queue::StateName(job->state)) : std::string("changing")) +
                     ": " + std::string(what));
      return report.End("refused", kExitRefused);
    }
    case StoreResult::kFailed:
      report.Problem(store.LastError());
      return report.End("queue", kExitQueue);
  }
  return report.End("queue", kExitQueue);
}

}  // namespace

int QueuePage(const Options& options, const page::LoadedSettings& loaded,
              const page::Recipient& recipient, const page::PageCheck& check, Report& report) {
  std::vector<std::string> problems;
  const queue::QueueDefaults defaults = queue::ReadQueueDefaults(loaded.doc, problems);
  for (const std::string& problem : problems) report.Tell(problem);
  Job job = NewJob(options, defaults, recipient, check);
  std::string reason;
  const std::unique_ptr<queue::JobStore> store = OpenChosenStore(
      options, loaded.doc, false, [&report](const std::string& text) { report.Tell(text); },
      reason);
  if (!store) {
    report.Tell(reason);
    report.Outcome("queue", kExitQueue);
    return kExitQueue;
  }
  if (store->Add(job) != StoreResult::kOk) {
    report.Tell("the page is not queued: " + store->LastError());
    report.Outcome("queue", kExitQueue);
    return kExitQueue;
  }
  const std::string text =
      options.json ? nlohmann::ordered_json{{"outcome", "queued"}, {"id", job.id}}.dump() + "\n"
                   : job.id + "\n";
  // The job is stored and will be sent whatever becomes of its id: a
  // failure now would have a script that retries page twice. The id goes
  // where it can still be read.
  if (!PrintLine(text)) {
    report.Tell("queued as job " + job.id +
                "; standard output cannot take its id: " + std::strerror(errno));
  }
  return kExitSent;
}

int RunQueue(const Options& options) {
  Report report(options.quiet, false);
  queue::ModemSenderOptions senderOptions;
  senderOptions.ini = options.ini;
  senderOptions.logPath = options.log ? fs::path(*options.log) : fs::path("bell.log");
  senderOptions.blind = options.noAnswers;
  // A settings file that cannot be read is told now, not at the first job.
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings(options.ini, loaded, problem)) {
    report.Tell(problem);
    return kExitSettings;
  }
  // The runner serves one port: --port, else the settings file's.
  const std::string port =
      options.port ? *queue::ParseVia(*options.port)
                   : "COM" + std::to_string(std::clamp<int>(loaded.settings.CommPort, 0, 3) + 1);
  senderOptions.commPort = port.back() - '1';
  page::CatchEndSignals();
  StoreChoice choice;
  std::string reason;
  // A queue that cannot be made or used is the queue's problem (7), not a
  // runner that holds the queue.
  const std::unique_ptr<queue::JobStore> store = OpenChosenStore(
      options, loaded.doc, true, [&report](const std::string& text) { report.Tell(text); }, reason,
      &choice);
  if (!store) {
    report.Tell(reason);
    return kExitQueue;
  }
  const int signals = page::OpenEndSignalFd();
  // A person's send in the window goes before the queued pages: the window
  // leaves its marks in the user's own queue folder, whichever store holds
  // the jobs.
  if (const fs::path folder = queue::DefaultQueueFolder(); !folder.empty()) {
    senderOptions.portMarks = queue::PortMarkFolder(folder);
  }
  queue::SystemClock clock;
  RunnerTeller teller(report, options);
  queue::ModemPageSender sender(senderOptions, teller);
  EndTeller ends(report);
  queue::RunnerRules rules;
  rules.calls.windowMs = choice.timings.callWindowMs;
  rules.leaseMs = choice.timings.leaseMs;
  rules.heartbeatMs = choice.timings.heartbeatMs;
  rules.outbox = queue::DefaultOutboxFolder(port);
  queue::QueueRunner runner(*store, clock, sender, ends,
                            queue::ThisProcess(port, options.hostId.value_or(std::string())),
                            rules);
  runner.SetNotices([&report](const std::string& text) { report.Tell(text); });
  int status = kExitPort;
  if (!runner.Start(&reason)) {
    if (store->WasStopped()) {
      status = StoppedWaiting(runner, report);
    } else {
      report.Tell(reason);
      if (runner.QueueUnreadable()) status = kExitQueue;
    }
  } else {
    status = options.once ? RunDueJobs(runner, report)
                          : RunUntilStopped(runner, *store, signals, report);
  }
  ends.Reap();
  if (signals >= 0) ::close(signals);
  return status;
}

int ShowQueueStatus(const Options& options) {
  QueueCommandReport report(options);
  page::LoadedSettings loaded;
  if (!SettingsRead(options, loaded, report)) return report.End("settings", kExitSettings);
  const std::unique_ptr<queue::JobStore> store = OpenQueue(options, loaded, report);
  if (!store) return report.End("queue", kExitQueue);
  const queue::JobList list = store->List(queue::JobSet::kAll);
  if (list.failed) {
    report.Problem(store->LastError());
    return report.End("queue", kExitQueue);
  }
  const std::string text =
      options.json ? queue::FormatStatusJson(list) : queue::FormatStatusTable(list);
  if (PrintLine(text)) return kExitSent;
  report.Told().Tell(std::string("standard output cannot take the status: ") +
                     std::strerror(errno));
  return kExitQueue;
}

int CancelQueuedJob(const Options& options) {
  QueueCommandReport report(options);
  page::LoadedSettings loaded;
  if (!SettingsRead(options, loaded, report)) return report.End("settings", kExitSettings);
  const std::unique_ptr<queue::JobStore> store = OpenQueue(options, loaded, report);
  if (!store) return report.End("queue", kExitQueue);
  EndTeller teller(report.Told());
  const StoreResult result =
      queue::CancelJob(*store, options.jobId, queue::SystemClock().Now(), teller);
  return Ended(*store, options.jobId, result, "cancelled",
               "only a queued, waiting or possibly sent job can be cancelled", report);
}

int ResendQueuedJob(const Options& options) {
  QueueCommandReport report(options);
  page::LoadedSettings loaded;
  if (!SettingsRead(options, loaded, report)) return report.End("settings", kExitSettings);
  const std::unique_ptr<queue::JobStore> store = OpenQueue(options, loaded, report);
  if (!store) return report.End("queue", kExitQueue);
  const StoreResult result = queue::ResendJob(*store, options.jobId, queue::SystemClock().Now());
  if (result == StoreResult::kOk) report.Told().Tell("job " + options.jobId + " is queued again");
  return Ended(*store, options.jobId, result, "queued", "only a possibly sent job is sent again",
               report);
}

int InitQueueStore(const Options& options) {
  QueueCommandReport report(options);
  page::LoadedSettings loaded;
  if (!SettingsRead(options, loaded, report)) return report.End("settings", kExitSettings);
  std::vector<std::string> problems;
  const StoreChoice choice = ChooseStore(options.store, loaded.doc, problems);
  for (const std::string& problem : problems) report.Told().Tell(problem);
  const int status = InitStore(choice, report.Told());
  return report.End(status == kExitSent ? "initialised" : "queue", status);
}

}  // namespace beepline::tools
