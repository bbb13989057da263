// The queue's sender on the modem: each job goes the road of a single send
// (send/page), with BEEPLINE.INI read afresh for every job, and what became
// of it is turned into the queue's outcome.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "queue/job.h"
#include "queue/runner.h"
#include "send/page/page.h"

namespace beepline::queue {

struct ModemSenderOptions {
  std::optional<std::string> ini;  // the settings file; unset: the user's
  std::filesystem::path logPath;   // the send log
  bool blind = false;              // a silent modem is sent to on the timers alone
  // The port sent through, 0..3 for COM1..COM4, in place of the settings
  // file's; unset: the file's.
  std::optional<int> commPort;
  // Where the window leaves its marks for the ports it wants
  // (port_wanted.h); empty: the port is only learnt of by opening it.
  std::filesystem::path portMarks;
};

// Who hears of the runner's sends: one observer for each job's send, and the
// problems that keep a job from being sent at all.
class SendTeller {
 public:
  virtual ~SendTeller() = default;
  virtual std::unique_ptr<page::PageObserver> ObserverFor(const Job& job) = 0;
  virtual void Problem(const std::string& text) = 0;
};

// Tells a send to the caller's observer and journals its stages: dialling
// just before the dial command, codes just before the line that carries
// them (the code command, or the dial line itself when the codes are not
// sent apart). A stage that cannot be journalled stops the send before its
// line.
class StagedObserver final : public page::PageObserver {
 public:
  StagedObserver(page::PageObserver& told, StageRecorder& stages)
      : m_told(told), m_stages(stages) {}

  // Whether the line with the codes was let go.
  bool CodesBegun() const { return m_codesBegun; }

  bool BeforeLine(SendStep step, bool codes) override;
  void Checked(const page::PageCheck& check) override { m_told.Checked(check); }
  void Planned(const page::PagePlan& plan) override { m_told.Planned(plan); }
  void LogFailed(const std::filesystem::path& path, LogProblem problem) override {
    m_told.LogFailed(path, problem);
  }
  void Finished(const page::PageResult& result) override { m_told.Finished(result); }
  void Opened() override { m_told.Opened(); }
  void ResetAnswered(bool talks) override { m_told.ResetAnswered(talks); }
  void StepRan(SendStep step) override { m_told.StepRan(step); }
  void Waiting(std::optional<SendStep> next, page::Clock::duration left) override {
    m_told.Waiting(next, left);
  }
  void ReportLineProblem(LineProblem problem) override { m_told.ReportLineProblem(problem); }
  void ReportLineDetail(const std::string& text) override { m_told.ReportLineDetail(text); }

 private:
  page::PageObserver& m_told;
  StageRecorder& m_stages;
  bool m_codesBegun = false;
};

// The page of a queued job.
page::Page PageOf(const Job& job);

// The queue's outcome of a send that ended so; codesBegun says whether the
// line with the codes was on its way (the code command, or a dial line that
// holds them). A line that failed or a stop once the codes were on their way
// may have reached the pager: possibly sent (kInterrupted), never retried
// unasked; so may codes that the modem never confirmed (kPossiblySent). A
// stop after the dial but before the codes is tried again (kStopped); one
// before the dial made no call. A dial whose pauses outlast the alert wait
// fails the job (kDialUnfinished).
SendOutcome OutcomeOf(const page::PageResult& result, bool codesBegun);

class ModemPageSender final : public PageSender {
 public:
  ModemPageSender(const ModemSenderOptions& options, SendTeller& teller)
      : m_options(options), m_teller(teller) {}

  // The port is never waited for here: a held port is the runner's to wait
  // for, without counting an attempt.
  SendOutcome Send(const Job& job, StageRecorder& stages) override;
  // The port of the settings as they are now: free when no program holds
  // it and no window's mark stands for it.
  std::optional<bool> PortFree() override;

 private:
  const ModemSenderOptions& m_options;
  SendTeller& m_teller;
};

}  // namespace beepline::queue
