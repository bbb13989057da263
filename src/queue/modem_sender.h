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
};

// Who hears of the runner's sends: one observer for each job's send, and the
// problems that keep a job from being sent at all.
class SendTeller {
 public:
  virtual ~SendTeller() = default;
  virtual std::unique_ptr<page::PageObserver> ObserverFor(const Job& job) = 0;
  virtual void Problem(const std::string& text) = 0;
};

// The page of a queued job.
page::Page PageOf(const Job& job);

// The queue's outcome of a send that ended so. A line that failed once the
// codes had gone out, or a stop during a call, may have reached the pager:
// possibly sent (kInterrupted), never retried unasked; so may codes that the
// modem never confirmed (kPossiblySent). A dial whose pauses outlast the
// alert wait fails the job (kDialUnfinished).
SendOutcome OutcomeOf(const page::PageResult& result);

class ModemPageSender final : public PageSender {
 public:
  ModemPageSender(const ModemSenderOptions& options, SendTeller& teller)
      : m_options(options), m_teller(teller) {}

  // The port is never waited for here: a held port is the runner's to wait
  // for, without counting an attempt.
  SendOutcome Send(const Job& job) override;

 private:
  const ModemSenderOptions& m_options;
  SendTeller& m_teller;
};

}  // namespace beepline::queue
