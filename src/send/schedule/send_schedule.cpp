/*
 * Runs one send as a small state machine: m_next names the step due and m_at its moment from the
 * start, and RunNext writes that step's command, then adds the following wait to m_at. Listen
 * stores the modem's answers with the step they followed, and the first failure empties m_next, so
 * that no further step runs. Hanging up after a failure is left to the driver's Abort. Plan works
 * out the moments ahead without touching the line.
 */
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
                           const std::int16_t& hangUpWait, OverLimitReporter& overLimit)
    : m_settings(settings),
      m_send(send),
      m_line(line),
      m_hangUpWait(hangUpWait),
      m_encoder(settings, send, overLimit) {}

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

StepOutcome SendSchedule::RunNext() {
  // Once the send has ended nothing more is written; without a modem failure kFinished here means
  // only that no step is left.
  if (!m_next) return m_failure ? StepOutcome::kModemFailed : StepOutcome::kFinished;
  const SendStep step = *m_next;
  // The prefix step is left out because it is the one that decides m_listening.
  if (step != SendStep::kPrefix && Listen()) return StepOutcome::kModemFailed;
  // Set after Listen, so that answers just read are credited to the step before this one.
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
      m_next = SendStep::kDial;
      m_at = kDialDelay;
      return StepOutcome::kNext;

    case SendStep::kDial:
      if (m_encoder.BuildAndDial(m_send.PagerNumber, m_send.MessageText, m_send.Carrier,
                                 m_send.Numeric, m_line) < 0) {
        End();
        return StepOutcome::kNotDialled;
      }
      if (m_settings.ModemSw != 1) {
        m_next = SendStep::kCode;
        m_at += Wait(AlertSeconds(m_settings, m_send.Carrier));
      } else {
        m_next = SendStep::kHangUp;
        // The code length is known only now that BuildAndDial has filled CodeString.
        m_at += Wait(NonSplitSeconds(m_settings, m_send.Carrier, m_send.CodeString.size()));
      }
      return StepOutcome::kNext;

    case SendStep::kCode:
      // SendCode sets the hang-up wait, also when its write fails.
      if (m_line.SendCode(m_send.CodeString, m_send.Carrier) < 0) {
        End();
        return StepOutcome::kFailedAfterDial;
      }
      m_next = SendStep::kHangUp;
      // m_hangUpWait refers to the value SendCode has just set, so it is read after that call.
      m_at += Wait(m_hangUpWait);
      return StepOutcome::kNext;

    case SendStep::kHangUp:
      m_line.HangUp();
      End();
      return StepOutcome::kFinished;
  }
  return StepOutcome::kFinished;
}

void SendSchedule::Abort() {
  // The hang-up goes out even when the send has already ended.
  End();
  m_line.HangUp();
}

std::optional<ResultCode> SendSchedule::Listen() {
  // Checked before m_next, which the failure has emptied: later calls return the same code without
  // reading the port again.
  if (m_failure) return m_failure->answer.code;
  if (!m_listening || !m_next) return std::nullopt;
  for (ModemAnswer& answer : m_line.ReadAnswers()) {
    m_heard.push_back({std::move(answer), m_last});
    const ModemAnswer& heard = m_heard.back().answer;
    // Only the first failure counts, but the rest of the batch is still recorded: BUSY then NO
    // CARRIER leaves both in m_heard and BUSY in m_failure.
    if (!m_failure && heard.kind == ModemAnswer::Kind::kResult && IsFailure(*heard.code)) {
      m_failure = m_heard.back();
    }
  }
  if (m_failure) {
    End();
    return m_failure->answer.code;
  }
  return std::nullopt;
}

}  // namespace beepline
