/*
 * Sends one queued job through the modem and reduces what happened to a single queue outcome. Send
 * loads the settings, wraps the job's observer in a StagedObserver, runs page::SendPage and hands
 * the result to OutcomeOf together with the observer's CodesBegun. That flag decides whether a
 * broken send counts as possibly sent, so the observer has to live until the outcome is worked
 * out. PortFree loads the settings again on its own and answers from the port marks, without
 * opening the port.
 */
#include "queue/modem_sender.h"

#include "queue/port_wanted.h"
#include "send/page/end_signals.h"

namespace beepline::queue {
namespace {

// The modem's failure as an outcome of the queue.
SendOutcome FailureOutcome(const page::RunResult& run) {
  // Without an answer code there is no cause to tell apart, so the failure stays a general modem
  // error.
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

bool StagedObserver::BeforeLine(SendStep step, bool codes) {
  // A dial line that also carries the codes records both stages, kDialling first. A failed record
  // returns before m_told hears of the line.
  if (step == SendStep::kDial && !m_stages.Record(AttemptStage::kDialling)) return false;
  if (codes) {
    if (!m_stages.Record(AttemptStage::kCodes)) return false;
    // Set only after the codes stage is recorded and never cleared: if the recording fails,
    // OutcomeOf still treats the send as stopped before its codes.
    m_codesBegun = true;
  }
  return m_told.BeforeLine(step, codes);
}

page::Page PageOf(const Job& job) {
  page::Page page;
  page.to.number = job.number;
  page.to.carrier = job.carrier;
  page.to.group = job.nttGroup;
  page.to.mode = job.teleMode;
  // An empty name leaves page.to.logName at its default.
  if (!job.logName.empty()) page.to.logName = job.logName;
  page.message = job.message;
  page.numeric = job.numeric;
  return page;
}

SendOutcome OutcomeOf(const page::PageResult& result, bool codesBegun) {
  // A refused page is settled by its check alone; result.run is not consulted.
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
      // The codes are asked about before the dial: once they have begun, a lost line must not
      // become an outcome that reads as a plain failed call.
      if (codesBegun) return SendOutcome::kInterrupted;
      return page::Dialled(run) ? SendOutcome::kNoCarrier : SendOutcome::kModemSilent;
    case page::RunEnd::kModemFailed:
      return FailureOutcome(run);
    case page::RunEnd::kNotRecorded:
    case page::RunEnd::kInterrupted:
      if (codesBegun) return SendOutcome::kInterrupted;
      if (page::Dialled(run)) return SendOutcome::kStopped;
      // Stopped before the dial: no call was made, and none is counted.
      return run.end == page::RunEnd::kNotRecorded ? SendOutcome::kNotDialled
                                                   : SendOutcome::kPortHeld;
    case page::RunEnd::kPossiblySent:
      return SendOutcome::kPossiblySent;
    case page::RunEnd::kDialUnfinished:
      return SendOutcome::kDialUnfinished;
    case page::RunEnd::kDialUnanswered:
      return SendOutcome::kModemSilent;
  }
  // Each case above returns, so this is reached only by a value outside the enumerators.
  return SendOutcome::kModemSilent;
}

SendOutcome ModemPageSender::Send(const Job& job, StageRecorder& stages) {
  // Stopping now: nothing is opened, nothing counted.
  if (page::EndSignalCame() || page::EndSignalPending()) return SendOutcome::kPortHeld;
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings(m_options.ini, loaded, problem)) {
    m_teller.Problem(problem);
    return SendOutcome::kModemSilent;
  }
  // Replaces the port in this send's own copy of the settings, so it has to come before SendPage.
  if (m_options.commPort) loaded.settings.CommPort = static_cast<std::int16_t>(*m_options.commPort);
  // StagedObserver keeps only a reference to this object, so told must outlive observer.
  const std::unique_ptr<page::PageObserver> told = m_teller.ObserverFor(job);
  StagedObserver observer(*told, stages);
  page::RunOptions runOptions;
  runOptions.blind = m_options.blind;
  const page::PageResult result =
      page::SendPage(loaded, PageOf(job), m_options.logPath, runOptions, observer);
  // An end signal that the send took before it dialled is made pending
  // again, so that the runner's sleep (which watches the signals) ends at
  // once.
  if (result.run.end == page::RunEnd::kInterrupted && !page::Dialled(result.run)) {
    page::RaiseEndSignalAgain();
  }
  return OutcomeOf(result, observer.CodesBegun());
}

std::optional<bool> ModemPageSender::PortFree() {
  if (m_options.portMarks.empty()) return std::nullopt;
  page::LoadedSettings loaded;
  std::string problem;
  // Settings that cannot be read are the send's to report.
  if (!page::LoadSettings(m_options.ini, loaded, problem)) return std::nullopt;
  // CommPort counts from 0 and the device names from 1: a CommPort of 2 looks up "COM3".
  const std::string comName = "COM" + std::to_string(loaded.settings.CommPort + 1);
  const std::string_view device = loaded.ports.DeviceFor(comName);
  // No device for the name means the answer is unknown, which is not the same as a held port.
  if (device.empty()) return std::nullopt;
  return PortFreeForQueue(m_options.portMarks, device);
}

}  // namespace beepline::queue
