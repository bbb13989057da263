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
#include "queue/runner.h"
#include "queue/status.h"
#include "queue/store.h"
#include "queue/watcher.h"
#include "send/page/end_signals.h"
#include "shared/sjis.h"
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
  RunnerTeller(Report& report, bool quiet) : m_report(report), m_quiet(quiet) {}
  std::unique_ptr<page::PageObserver> ObserverFor(const Job& job) override {
    auto report = std::make_unique<Report>(m_quiet, false);
    report->Tell("job " + job.id + ": to " + job.number);
    report->Page(queue::PageOf(job), sjis::ToUtf8(job.message));
    return report;
  }
  void Problem(const std::string& text) override { m_report.Tell(text); }

 private:
  Report& m_report;
  bool m_quiet;
};

// The store the settings and --store choose, or null after the reason.
std::unique_ptr<queue::JobStore> OpenChosenStore(const Options& options,
                                                 const profile::IniDocument& doc, bool runner,
                                                 Report& report, StoreChoice* chosen = nullptr) {
  std::vector<std::string> problems;
  StoreChoice choice = ChooseStore(options.store, doc, problems);
  choice.runner = runner;
  for (const std::string& problem : problems) report.Tell(problem);
  std::string reason;
  std::unique_ptr<queue::JobStore> store = OpenStore(choice, &reason);
  if (!store) report.Tell(reason);
  if (chosen) *chosen = choice;
  return store;
}

// The settings for a command on the queue, which name its store; false
// after the reason.
bool LoadQueueSettings(const Options& options, page::LoadedSettings& loaded, Report& report) {
  std::string problem;
  if (page::LoadSettings(options.ini, loaded, problem)) return true;
  report.Tell(problem);
  return false;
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

// The reason a cancel or resend was refused, and its exit status.
int Refused(queue::JobStore& store, const std::string& id, StoreResult result,
            std::string_view what, Report& report) {
  switch (result) {
    case StoreResult::kOk:
      return kExitSent;
    case StoreResult::kNotFound:
      report.Tell("there is no job " + id + " in the queue");
      return kExitRefused;
    case StoreResult::kWrongState:
    case StoreResult::kLost:
    case StoreResult::kDuplicate: {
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

int QueuePage(const Options& options, const page::LoadedSettings& loaded,
              const page::Recipient& recipient, const page::PageCheck& check, Report& report) {
  std::vector<std::string> problems;
  const queue::QueueDefaults defaults = queue::ReadQueueDefaults(loaded.doc, problems);
  for (const std::string& problem : problems) report.Tell(problem);
  Job job = NewJob(options, defaults, recipient, check);
  const std::unique_ptr<queue::JobStore> store =
      OpenChosenStore(options, loaded.doc, false, report);
  if (!store) return kExitQueue;
  if (store->Add(job) != StoreResult::kOk) {
    report.Tell("the page is not queued: " + store->LastError());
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
  StoreChoice choice;
  page::CatchEndSignals();
  const std::unique_ptr<queue::JobStore> store =
      OpenChosenStore(options, loaded.doc, true, report, &choice);
  if (!store) return kExitQueue;

  const int signals = page::OpenEndSignalFd();
  queue::SystemClock clock;
  RunnerTeller teller(report, options.quiet);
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
  std::string reason;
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
  Report report(false, false);
  page::LoadedSettings loaded;
  if (!LoadQueueSettings(options, loaded, report)) return kExitSettings;
  const std::unique_ptr<queue::JobStore> store =
      OpenChosenStore(options, loaded.doc, false, report);
  if (!store) return kExitQueue;
  const queue::JobList list = store->List(queue::JobSet::kAll);
  if (list.failed) {
    report.Tell(store->LastError());
    return kExitQueue;
  }
  const std::string text =
      options.json ? queue::FormatStatusJson(list) : queue::FormatStatusTable(list);
  return PrintLine(text) ? kExitSent : kExitQueue;
}

int CancelQueuedJob(const Options& options) {
  Report report(false, false);
  page::LoadedSettings loaded;
  if (!LoadQueueSettings(options, loaded, report)) return kExitSettings;
  const std::unique_ptr<queue::JobStore> store =
      OpenChosenStore(options, loaded.doc, false, report);
  if (!store) return kExitQueue;
  EndTeller teller(report);
  const StoreResult result =
      queue::CancelJob(*store, options.jobId, queue::SystemClock().Now(), teller);
  return Refused(*store, options.jobId, result,
                 "only a queued, waiting or possibly sent job can be cancelled", report);
}

int ResendQueuedJob(const Options& options) {
  Report report(false, false);
  page::LoadedSettings loaded;
  if (!LoadQueueSettings(options, loaded, report)) return kExitSettings;
  const std::unique_ptr<queue::JobStore> store =
      OpenChosenStore(options, loaded.doc, false, report);
  if (!store) return kExitQueue;
  const StoreResult result = queue::ResendJob(*store, options.jobId, queue::SystemClock().Now());
  if (result == StoreResult::kOk) report.Tell("job " + options.jobId + " is queued again");
  return Refused(*store, options.jobId, result, "only a possibly sent job is sent again", report);
}

int InitQueueStore(const Options& options) {
  Report report(false, false);
  page::LoadedSettings loaded;
  if (!LoadQueueSettings(options, loaded, report)) return kExitSettings;
  std::vector<std::string> problems;
  const StoreChoice choice = ChooseStore(options.store, loaded.doc, problems);
  for (const std::string& problem : problems) report.Tell(problem);
  return InitStore(choice, report);
}

}  // namespace beepline::tools
