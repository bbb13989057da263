#include "queue/modem_sender.h"

#include "send/page/end_signals.h"

namespace beepline::queue {
namespace {

// The modem's failure as an outcome of the queue.
SendOutcome FailureOutcome(const page::RunResult& run) {
  if (!run.failure || !run.failure->answer.code) return SendOutcome::kModemError;
  switch (*run.failure->answer.code) {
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

}  // namespace

page::Page PageOf(const Job& job) {
  page::Page page;
  page.to.number = job.number;
  page.to.carrier = job.carrier;
  page.to.group = job.nttGroup;
  page.to.mode = job.teleMode;
  if (!job.logName.empty()) page.to.logName = job.logName;
  page.message = job.message;
  page.numeric = job.numeric;
  return page;
}

SendOutcome OutcomeOf(const page::PageResult& result) {
  if (result.check.Refused()) return SendOutcome::kRefused;
  const page::RunResult& run = result.run;
  switch (run.end) {
    case page::RunEnd::kSent:
      return SendOutcome::kSent;
    case page::RunEnd::kPortHeld:
      return SendOutcome::kPortHeld;
    case page::RunEnd::kPortFailed:
    case page::RunEnd::kModemSilent:
      return SendOutcome::kModemSilent;
    case page::RunEnd::kLineFailed:
      if (page::CodesWentOut(run)) return SendOutcome::kInterrupted;
      return page::Dialled(run) ? SendOutcome::kNoCarrier : SendOutcome::kModemSilent;
    case page::RunEnd::kModemFailed:
      return FailureOutcome(run);
    case page::RunEnd::kNotRecorded:
      // Hung up before the line whose stage could not be recorded.
      return page::CodesWentOut(run) ? SendOutcome::kInterrupted : SendOutcome::kModemSilent;
    case page::RunEnd::kInterrupted:
      // Stopped before the dial: no call was made, and none is counted.
      return page::Dialled(run) ? SendOutcome::kInterrupted : SendOutcome::kPortHeld;
    case page::RunEnd::kPossiblySent:
      return SendOutcome::kPossiblySent;
    case page::RunEnd::kDialUnfinished:
      return SendOutcome::kDialUnfinished;
    case page::RunEnd::kDialUnanswered:
      return SendOutcome::kModemSilent;
  }
  return SendOutcome::kModemSilent;
}

SendOutcome ModemPageSender::Send(const Job& job) {
  // Stopping now: nothing is opened, nothing counted.
  if (page::EndSignalCame() || page::EndSignalPending()) return SendOutcome::kPortHeld;
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings(m_options.ini, loaded, problem)) {
    m_teller.Problem(problem);
    return SendOutcome::kModemSilent;
  }
  const std::unique_ptr<page::PageObserver> observer = m_teller.ObserverFor(job);
  page::RunOptions runOptions;
  runOptions.blind = m_options.blind;
  const page::PageResult result =
      page::SendPage(loaded, PageOf(job), m_options.logPath, runOptions, *observer);
  // An end signal that the send took before it dialled is made pending
  // again, so that the runner's sleep (which watches the signals) ends at
  // once.
  if (result.run.end == page::RunEnd::kInterrupted && !page::Dialled(result.run)) {
    page::RaiseEndSignalAgain();
  }
  return OutcomeOf(result);
}

}  // namespace beepline::queue
