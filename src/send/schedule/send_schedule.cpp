#include "send/schedule/send_schedule.h"

#include <algorithm>

namespace beepline {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A negative wait from a hand-edited profile file counts as none.
milliseconds Wait(int secondsOfWait) { return seconds(std::max(secondsOfWait, 0)); }

int AlertSeconds(const AppSettings& settings, Carrier carrier) {
  return IsTeleMessage(carrier) ? settings.AlertTime2 : settings.AlertTime;
}

// Non-split sending: the codes went out with the dial command. The modem
// plays them after its pause commas; a second per code character for that,
// then the alert and disconnect waits (DefaultOffTime plays no part).
int NonSplitSeconds(const AppSettings& settings, Carrier carrier, std::size_t codeLength) {
  const int off = IsTeleMessage(carrier) ? settings.OffTime2 : settings.OffTime;
  const int length = static_cast<int>(std::min<std::size_t>(codeLength, 0x7FFF));
  return length + AlertSeconds(settings, carrier) + off;
}

}  // namespace

std::string_view StepName(SendStep step) {
  switch (step) {
    case SendStep::kPrefix:
      return "prefix";
    case SendStep::kDial:
      return "dial";
    case SendStep::kCode:
      return "code";
    case SendStep::kHangUp:
      return "hang-up";
  }
  return "?";
}

SendSchedule::SendSchedule(const AppSettings& settings, SendContext& send, CommLine& line,
                           const std::int16_t& hangUpWait, OverLimitReporter& overLimit)
    : settings_(settings),
      send_(send),
      line_(line),
      hangUpWait_(hangUpWait),
      encoder_(settings, send, overLimit) {}

std::vector<PlannedStep> SendSchedule::Plan(const AppSettings& settings, Carrier carrier,
                                            std::size_t codeLength) {
  std::vector<PlannedStep> plan{{SendStep::kPrefix, milliseconds(0)},
                                {SendStep::kDial, kDialDelay}};
  milliseconds at = kDialDelay;
  if (settings.ModemSw != 1) {
    at += Wait(AlertSeconds(settings, carrier));
    plan.push_back({SendStep::kCode, at});
    at += Wait(CommLine::HangUpWaitFor(settings, carrier));
  } else {
    at += Wait(NonSplitSeconds(settings, carrier, codeLength));
  }
  plan.push_back({SendStep::kHangUp, at});
  return plan;
}

std::optional<SendStep> SendSchedule::Next() const { return next_; }

StepOutcome SendSchedule::RunNext() {
  if (!next_) return failure_ ? StepOutcome::kModemFailed : StepOutcome::kFinished;
  const SendStep step = *next_;
  if (step != SendStep::kPrefix && Listen()) return StepOutcome::kModemFailed;
  last_ = step;

  switch (step) {
    case SendStep::kPrefix:
      // What waited in the port belongs to the time before this send; that
      // the modem gave result codes at all is what counts.
      line_.ReadAnswers();
      listening_ = line_.Talks();
      if (line_.SendPrefixCommand() < 0) {
        End();
        return StepOutcome::kNotStarted;
      }
      next_ = SendStep::kDial;
      at_ = kDialDelay;
      return StepOutcome::kNext;

    case SendStep::kDial:
      if (encoder_.BuildAndDial(send_.PagerNumber, send_.MessageText, send_.Carrier, send_.Numeric,
                                line_) < 0) {
        End();
        return StepOutcome::kNotDialled;
      }
      if (settings_.ModemSw != 1) {
        next_ = SendStep::kCode;
        at_ += Wait(AlertSeconds(settings_, send_.Carrier));
      } else {
        next_ = SendStep::kHangUp;
        at_ += Wait(NonSplitSeconds(settings_, send_.Carrier, send_.CodeString.size()));
      }
      return StepOutcome::kNext;

    case SendStep::kCode:
      // SendCode sets the hang-up wait, also when its write fails.
      if (line_.SendCode(send_.CodeString, send_.Carrier) < 0) {
        End();
        return StepOutcome::kFailedAfterDial;
      }
      next_ = SendStep::kHangUp;
      at_ += Wait(hangUpWait_);
      return StepOutcome::kNext;

    case SendStep::kHangUp:
      line_.HangUp();
      End();
      return StepOutcome::kFinished;
  }
  return StepOutcome::kFinished;
}

void SendSchedule::Abort() {
  End();
  line_.HangUp();
}

std::optional<ResultCode> SendSchedule::Listen() {
  if (failure_) return failure_->answer.code;
  if (!listening_ || !next_) return std::nullopt;
  for (ModemAnswer& answer : line_.ReadAnswers()) {
    heard_.push_back({std::move(answer), last_});
    const ModemAnswer& heard = heard_.back().answer;
    if (!failure_ && heard.kind == ModemAnswer::Kind::kResult && IsFailure(*heard.code)) {
      failure_ = heard_.back();
    }
  }
  if (failure_) {
    End();
    return failure_->answer.code;
  }
  return std::nullopt;
}

}  // namespace beepline
