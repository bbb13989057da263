#include "tools/beepline_pager/paging_centre.h"

#include <algorithm>

#include "shared/sjis.h"

namespace beepline::pager {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view CarrierName(Carrier carrier) {
  return carrier == Carrier::kNttDocomo ? "NTT DoCoMo" : "Tele Message";
}

}  // namespace

std::string_view OutcomeText(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::kAnswer:
      return "answer";
    case CallOutcome::kBusy:
      return "busy";
    case CallOutcome::kNoAnswer:
      return "no-answer";
    case CallOutcome::kNoDialtone:
      return "no-dialtone";
    case CallOutcome::kError:
      return "error";
  }
  return "";
}

std::string ParsePagers(std::string_view text, std::vector<PagerEntry>& pagers) {
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t eol = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, eol));
    text.remove_prefix(std::min(eol + 1, text.size()));
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Four fields, or five with the outcome. A name holds no tab: the tab
    // after it starts the outcome.
    std::string_view fields[5];
    std::size_t count = 0;
    for (std::string_view rest = line;; ++count) {
      const std::size_t tab = rest.find('\t');
      if (count == 5) {
        return where + "more than five fields: a name holds no tab, and the outcome is the last";
      }
      fields[count] = Trim(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    if (count < 3) {
      return where + "expected NUMBER, CARRIER, GROUP-OR-MODE and NAME separated by tabs";
    }
    PagerEntry entry;
    entry.number = std::string(fields[0]);
    if (entry.number.empty() || !std::ranges::all_of(entry.number, [](char c) {
          return (c >= '0' && c <= '9') || c == '*' || c == '#';
        })) {
      return where + "the number holds other characters than digits, '*' and '#'";
    }
    if (fields[1] == "ntt" || fields[1] == "0") {
      entry.carrier = Carrier::kNttDocomo;
    } else if (fields[1] == "tele" || fields[1] == "1") {
      entry.carrier = Carrier::kTeleMessage;
    } else {
      return where + "the carrier is ntt (0) or tele (1)";
    }
    const int high = entry.carrier == Carrier::kNttDocomo ? 5 : 2;
    if (fields[2].size() != 1 || fields[2][0] < '1' || fields[2][0] > '0' + high) {
      return where + (entry.carrier == Carrier::kNttDocomo ? "the group is 1 to 5"
                                                           : "the display mode is 1 or 2");
    }
    entry.groupOrMode = fields[2][0] - '0';
    entry.name = std::string(fields[3]);
    if (!fields[4].empty()) {
      const auto outcome = [&fields] {
        for (const CallOutcome o :
             {CallOutcome::kAnswer, CallOutcome::kBusy, CallOutcome::kNoAnswer,
              CallOutcome::kNoDialtone, CallOutcome::kError}) {
          if (fields[4] == OutcomeText(o)) return std::optional<CallOutcome>(o);
        }
        return std::optional<CallOutcome>();
      }();
      if (!outcome) {
        return where + "the outcome is answer, busy, no-answer, no-dialtone or error";
      }
      entry.outcome = *outcome;
    }
    pagers.push_back(std::move(entry));
  }
  return {};
}

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kDelivered:
      return "delivered";
    case Verdict::kCodesTooEarly:
      return "codes too early and lost";
    case Verdict::kHungUpBeforeCodes:
      return "hung up before the codes";
    case Verdict::kUnreadable:
      return "unreadable code";
    case Verdict::kNotConnected:
      return "not connected";
  }
  return "";
}

PagingCentre::Progress PagingCentre::CallProgress(std::string_view number) const {
  for (const PagerEntry& entry : m_rules.pagers) {
    if (entry.number != number) continue;
    switch (entry.outcome) {
      case CallOutcome::kBusy:
        return {entry.outcome, m_timing.busy};
      case CallOutcome::kNoAnswer:
        return {entry.outcome, m_timing.ring};
      default:
        return {entry.outcome, Nanoseconds::zero()};
    }
  }
  return {};
}

void PagingCentre::Call(std::string number, std::string outsideLine, Nanoseconds at) {
  OpenCall call;
  call.record.outcome = CallProgress(number).outcome;
  call.record.number = std::move(number);
  call.record.outsideLine = std::move(outsideLine);
  call.dialledAt = at;
  if (call.record.number.find_first_of("*#") != std::string::npos) {
    call.record.notes.push_back("the number holds '*' or '#': codes dialled without a call?");
  }
  m_call = std::move(call);
}

void PagingCentre::Tone(char digit, Nanoseconds at) {
  if (!m_call || m_call->record.outcome != CallOutcome::kAnswer) return;
  OpenCall& call = *m_call;
  if (call.record.code.size() + call.early.size() >= kMaxTones) {
    if (!call.tooManyTones) call.record.notes.push_back("more than 256 tones: the rest dropped");
    call.tooManyTones = true;
    return;
  }
  // Digits before the prompt has ended are lost to the centre.
  if (at < call.dialledAt + m_timing.ring + m_timing.prompt) {
    call.early += digit;
  } else {
    call.record.code += digit;
  }
}

void PagingCentre::Note(std::string note) {
  if (m_call) {
    if (m_call->record.notes.size() < 20) m_call->record.notes.push_back(std::move(note));
  } else if (onNote) {
    onNote(note);
  }
}

void PagingCentre::HangUp(Nanoseconds at) {
  if (!m_call) return;
  OpenCall call = std::move(*m_call);
  m_call.reset();
  Finish(call, at);
}

void PagingCentre::Finish(OpenCall& call, Nanoseconds at) {
  CallRecord& record = call.record;
  const Nanoseconds answered = call.dialledAt + m_timing.ring;
  if (record.outcome != CallOutcome::kAnswer) {
    record.verdict = Verdict::kNotConnected;
  } else if (!call.early.empty()) {
    record.verdict = Verdict::kCodesTooEarly;
    record.code = call.early + record.code;
    record.notes.push_back(at < answered ? "the codes came while it was still ringing"
                                         : "the codes came during the prompt");
  } else if (record.code.empty()) {
    record.verdict = Verdict::kHungUpBeforeCodes;
    if (at < answered) record.notes.push_back("hung up while it was ringing");
  } else {
    Read(record);
  }
  if (onRecord) onRecord(record);
  m_records.push_back(std::move(record));
  if (m_records.size() > kKeptRecords) m_records.pop_front();
}

// The carrier from the pagers table or a prefix, else from the codes.
void PagingCentre::Read(CallRecord& record) const {
  PagerProfile pager;
  std::optional<Carrier> carrier;
  for (const PagerEntry& entry : m_rules.pagers) {
    if (entry.number != record.number) continue;
    carrier = entry.carrier;
    if (entry.carrier == Carrier::kNttDocomo) {
      pager.group = static_cast<NttPagerGroup>(entry.groupOrMode);
    } else {
      pager.mode = static_cast<TeleDisplayMode>(entry.groupOrMode);
    }
    record.pagerName = entry.name;
    break;
  }
  if (!carrier) {
    for (const auto& [prefix, prefixCarrier] : m_rules.prefixes) {
      if (record.number.starts_with(prefix)) {
        carrier = prefixCarrier;
        break;
      }
    }
  }
  DecodedMessage message;
  if (carrier) {
    pager.carrier = *carrier;
    message = DecodePagerCode(record.code, pager, m_settings);
    record.carrier = CarrierName(*carrier);
  } else {
    // Whichever carrier can read the codes; NTT DoCoMo when both can.
    pager.carrier = Carrier::kNttDocomo;
    message = DecodePagerCode(record.code, pager, m_settings);
    if (!message.readable) {
      PagerProfile tele = pager;
      tele.carrier = Carrier::kTeleMessage;
      DecodedMessage asTele = DecodePagerCode(record.code, tele, m_settings);
      if (asTele.readable) {
        message = std::move(asTele);
        pager.carrier = Carrier::kTeleMessage;
      }
    }
    record.carrier = std::string(CarrierName(pager.carrier)) + " (guessed from the codes)";
  }
  record.display = message.display;
  if (message.readable) {
    record.verdict = Verdict::kDelivered;
    // An NTT DoCoMo code does not mark numeric mode: a number sent with
    // "数字" ticked reads as free words as well. Give the digits too, as a
    // numbers-only pager would show them.
    if (pager.carrier == Carrier::kNttDocomo && pager.reading == CodeReading::kAuto &&
        !message.numeric) {
      PagerProfile digits = pager;
      digits.reading = CodeReading::kNumeric;
      const DecodedMessage asDigits = DecodePagerCode(record.code, digits, m_settings);
      if (asDigits.readable && asDigits.display != message.display) {
        record.notes.push_back("as digits on a numbers-only pager: " +
                               sjis::ToUtf8(asDigits.display));
      }
    }
  } else {
    record.verdict = Verdict::kUnreadable;
    record.reason = message.reason;
  }
}

}  // namespace beepline::pager
