#include "send/schedule/send_schedule.h"

#include <algorithm>

namespace beepline {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A negative wait from a hand-edited profile file counts as none.
milliseconds Wait(int secondsOfWait) { return seconds(std::max(secondsOfWait, 0)); }

int AlertSeconds(const AppSettings& settings, Carrier carrier) {
  return AlertSecondsOf(settings, carrier);
}

// Non-split sending: the codes went out with the dial command. The modem
// plays them after its pause commas; a second per code character for that,
// then the alert and disconnect waits (DefaultOffTime plays no part).
int NonSplitSeconds(const AppSettings& settings, Carrier carrier, std::size_t codeLength) {
  const int off = IsTeleMessage(carrier) ? settings.OffTime2 : settings.OffTime;
  // Capped before the cast, so a huge length cannot turn negative. 20 codes with an alert wait of
  // 5 and an off wait of 3 give 28 seconds.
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
                           const std::int16_t& hangUpWait, OverLimitReporter& overLimit,
                           SilentModem silent)
    : m_settings(settings),
      m_send(send),
      m_line(line),
      m_hangUpWait(hangUpWait),
      m_encoder(settings, send, overLimit),
      m_silent(silent) {}

std::vector<PlannedStep> SendSchedule::Plan(const AppSettings& settings, Carrier carrier,
                                            std::size_t codeLength) {
  std::vector<PlannedStep> plan{{SendStep::kPrefix, milliseconds(0)},
                                {SendStep::kDial, kDialDelay}};
  milliseconds at = kDialDelay;
  // Split sending with an alert wait of 5 s and a hang-up wait of 4 s puts the code at 8500 ms and
  // the hang-up at 12500 ms.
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

std::optional<SendStep> SendSchedule::Next() const { return m_next; }

StepOutcome SendSchedule::Prepare() {
  if (!m_next) return m_failure ? StepOutcome::kModemFailed : StepOutcome::kFinished;
  if (*m_next == SendStep::kPrefix) return StepOutcome::kNext;
  if (Listen()) return StepOutcome::kModemFailed;
  if (!m_listening) return StepOutcome::kNext;
  switch (*m_next) {
    case SendStep::kDial:
      // It answered its reset but not the prefix: what it would answer to
      // the dial cannot be heard either.
      if (Awaiting(SendStep::kPrefix)) {
        m_listening = false;
        m_awaiting.reset();
        if (m_silent == SilentModem::kStop) {
          End();
          return StepOutcome::kModemSilent;
        }
      }
      break;
    case SendStep::kCode:
      // Any byte ends a dial in progress: the codes would end the call
      // instead of reaching the centre.
      if (Awaiting(SendStep::kDial)) {
        End();
        return PausesOutlastAlert(m_settings, m_send.PagerNumber, m_send.Carrier)
                   ? StepOutcome::kDialUnfinished
                   : StepOutcome::kDialUnanswered;
      }
      break;
    case SendStep::kHangUp:
      if (CodesAwaited() && !m_held) {
        m_held = true;
        m_at += kResultWait;
        return StepOutcome::kHeld;
      }
      break;
    case SendStep::kPrefix:
      break;
  }
  return StepOutcome::kNext;
}

bool SendSchedule::HeldStepDue() const { return Holding() && !CodesAwaited(); }

bool SendSchedule::CodesAwaited() const { return m_codesOut && !m_codesConfirmed && m_listening; }

bool SendSchedule::PossiblySent() const {
  if (!m_codesOut || m_codesConfirmed) return false;
  return !(m_codesInDial && m_failure);
}

StepOutcome SendSchedule::RunNext() {
  if (!m_next) return m_failure ? StepOutcome::kModemFailed : StepOutcome::kFinished;
  if (const StepOutcome ready = Prepare(); ready != StepOutcome::kNext) return ready;
  const SendStep step = *m_next;
  m_last = step;

  switch (step) {
    case SendStep::kPrefix:
      // What waited in the port belongs to the time before this send; that
      // the modem gave result codes at all is what counts.
      m_line.ReadAnswers();
      m_listening = m_line.Talks();
      if (m_line.SendPrefixCommand() < 0) {
        End();
        return StepOutcome::kNotStarted;
      }
      if (m_listening && !CommLine::PrefixLine(m_settings).empty()) {
        m_awaiting = SendStep::kPrefix;
      }
      m_next = SendStep::kDial;
      m_at = kDialDelay;
      return StepOutcome::kNext;

    case SendStep::kDial:
      if (m_encoder.BuildAndDial(m_send.PagerNumber, m_send.MessageText, m_send.Carrier,
                                 m_send.Numeric, m_line) < 0) {
        End();
        return StepOutcome::kNotDialled;
      }
      if (m_listening) m_awaiting = SendStep::kDial;
      if (m_settings.ModemSw != 1) {
        m_next = SendStep::kCode;
        m_at += Wait(AlertSeconds(m_settings, m_send.Carrier));
      } else {
        m_codesOut = true;
        m_codesInDial = true;
        m_next = SendStep::kHangUp;
        m_at += Wait(NonSplitSeconds(m_settings, m_send.Carrier, m_send.CodeString.size()));
      }
      return StepOutcome::kNext;

    case SendStep::kCode:
      // SendCode sets the hang-up wait, also when its write fails.
      if (m_line.SendCode(m_send.CodeString, m_send.Carrier) < 0) {
        End();
        return StepOutcome::kFailedAfterDial;
      }
      m_codesOut = true;
      if (m_listening) m_awaiting = SendStep::kCode;
      m_next = SendStep::kHangUp;
      m_at += Wait(m_hangUpWait);
      return StepOutcome::kNext;

    case SendStep::kHangUp: {
      const bool hungUp = m_line.HangUp();
      End();
      // A modem that talks has said whether the codes went out; one that is
      // sent to blind is believed once its line took the hang-up too.
      if (m_codesConfirmed) return StepOutcome::kFinished;
      if (m_listening) return StepOutcome::kPossiblySent;
      return hungUp ? StepOutcome::kFinished : StepOutcome::kPossiblySent;
    }
  }
  return StepOutcome::kFinished;
}

void SendSchedule::Abort() {
  // The hang-up goes out even when the send has already ended.
  End();
  m_line.HangUp();
}

std::optional<ResultCode> SendSchedule::Listen() {
  if (m_failure) return m_failure->answer.code;
  if (!m_listening || !m_next) return std::nullopt;
  for (ModemAnswer& answer : m_line.ReadAnswers()) {
    m_heard.push_back({std::move(answer), m_last});
    const ModemAnswer& heard = m_heard.back().answer;
    if (heard.kind != ModemAnswer::Kind::kResult) continue;
    if (IsFailure(*heard.code)) {
      // Once the codes are confirmed the page has gone out, whatever the
      // call does afterwards.
      if (!m_failure && !m_codesConfirmed) m_failure = m_heard.back();
    } else if (*heard.code == ResultCode::kOk && m_awaiting && !m_failure) {
      // Once the codes are out, the line awaited is theirs.
      if (m_codesOut) m_codesConfirmed = true;
      m_awaiting.reset();
    }
  }
  if (m_failure) {
    End();
    return m_failure->answer.code;
  }
  return std::nullopt;
}

}  // namespace beepline
