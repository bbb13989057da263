#include "tools/beepline_pager/paging_centre.h"

#include <algorithm>
#include <array>

#include "shared/sjis.h"

namespace beepline::pager {
namespace {

// Strips spaces and carriage returns but leaves tabs, since a tab at the end of a line still
// counts as a field separator: "...NAME<TAB>" yields an empty fifth field, which means the default
// outcome.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view CarrierName(Carrier carrier) {
  return carrier == Carrier::kNttDocomo ? "NTT DoCoMo" : "Tele Message";
}

// The fields of a --pagers line, trimmed: four, or five with the outcome.
// A name holds no tab: the tab after it starts the outcome. Returns what is
// wrong with the line, or empty.
std::string SplitFields(std::string_view line, std::array<std::string_view, 5>& fields) {
  std::size_t count = 0;
  for (std::string_view rest = line;; ++count) {
    const std::size_t tab = rest.find('\t');
    if (count == 5) {
      return "more than five fields: a name holds no tab, and the outcome is the last";
    }
    fields[count] = Trim(rest.substr(0, tab));
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (count < 3) return "expected NUMBER, CARRIER, GROUP-OR-MODE and NAME separated by tabs";
  return {};
}

bool IsPagerNumber(std::string_view number) {
  return !number.empty() && std::ranges::all_of(number, [](char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#';
  });
}

// "ntt" or "0", "tele" or "1".
std::optional<Carrier> CarrierFromField(std::string_view field) {
  if (field == "ntt" || field == "0") return Carrier::kNttDocomo;
  if (field == "tele" || field == "1") return Carrier::kTeleMessage;
  return std::nullopt;
}

// The group of an NTT DoCoMo pager, 1 to 5, or the display mode of a Tele
// Message pager, 1 or 2.
std::optional<int> GroupOrModeFromField(std::string_view field, Carrier carrier) {
  const int high = carrier == Carrier::kNttDocomo ? 5 : 2;
  if (field.size() != 1 || field[0] < '1' || field[0] > '0' + high) return std::nullopt;
  return field[0] - '0';
}

// One of the words of OutcomeText.
std::optional<CallOutcome> OutcomeFromField(std::string_view field) {
  for (const CallOutcome o : {CallOutcome::kAnswer, CallOutcome::kBusy, CallOutcome::kNoAnswer,
                              CallOutcome::kNoDialtone, CallOutcome::kError}) {
    if (field == OutcomeText(o)) return o;
  }
  return std::nullopt;
}

// The pager of a --pagers line that is neither blank nor a comment; returns
// what is wrong with the line, or empty.
std::string ReadPagerLine(std::string_view line, PagerEntry& entry) {
  std::array<std::string_view, 5> fields;
  if (std::string wrong = SplitFields(line, fields); !wrong.empty()) return wrong;
  entry.number = std::string(fields[0]);
  if (!IsPagerNumber(entry.number)) {
    return "the number holds other characters than digits, '*' and '#'";
  }
  const std::optional<Carrier> carrier = CarrierFromField(fields[1]);
  if (!carrier) return "the carrier is ntt (0) or tele (1)";
  entry.carrier = *carrier;
  const std::optional<int> groupOrMode = GroupOrModeFromField(fields[2], entry.carrier);
  if (!groupOrMode) {
    return entry.carrier == Carrier::kNttDocomo ? "the group is 1 to 5"
                                                : "the display mode is 1 or 2";
  }
  entry.groupOrMode = *groupOrMode;
  entry.name = std::string(fields[3]);
  if (!fields[4].empty()) {
    const std::optional<CallOutcome> outcome = OutcomeFromField(fields[4]);
    if (!outcome) return "the outcome is answer, busy, no-answer, no-dialtone or error";
    entry.outcome = *outcome;
  }
  return {};
}

// The carrier of a number from the pagers table, with the pager's group or
// display mode and its name, else from the first prefix it starts with.
std::optional<Carrier> KnownCarrier(const CarrierRules& rules, CallRecord& record,
                                    PagerProfile& pager) {
  for (const PagerEntry& entry : rules.pagers) {
    if (entry.number != record.number) continue;
    if (entry.carrier == Carrier::kNttDocomo) {
      pager.group = static_cast<NttPagerGroup>(entry.groupOrMode);
    } else {
      pager.mode = static_cast<TeleDisplayMode>(entry.groupOrMode);
    }
    record.pagerName = entry.name;
    return entry.carrier;
  }
  for (const auto& [prefix, prefixCarrier] : rules.prefixes) {
    if (record.number.starts_with(prefix)) return prefixCarrier;
  }
  return std::nullopt;
}

// Whichever carrier can read the codes; NTT DoCoMo when both can, and when
// neither can. pager.carrier is left at the carrier chosen.
DecodedMessage DecodeEitherCarrier(const std::string& code, PagerProfile& pager,
                                   const AppSettings& settings) {
  pager.carrier = Carrier::kNttDocomo;
  DecodedMessage message = DecodePagerCode(code, pager, settings);
  if (!message.readable) {
    PagerProfile tele = pager;
    tele.carrier = Carrier::kTeleMessage;
    DecodedMessage asTele = DecodePagerCode(code, tele, settings);
    if (asTele.readable) {
      message = std::move(asTele);
      pager.carrier = Carrier::kTeleMessage;
    }
  }
  return message;
}

// An NTT DoCoMo code does not mark numeric mode: a number sent with "数字"
// ticked reads as free words as well. Notes the digits too, as a
// numbers-only pager would show them.
void NoteAsDigits(CallRecord& record, const PagerProfile& pager, const DecodedMessage& message,
                  const AppSettings& settings) {
  if (pager.carrier != Carrier::kNttDocomo || pager.reading != CodeReading::kAuto ||
      message.numeric) {
    return;
  }
  PagerProfile digits = pager;
  digits.reading = CodeReading::kNumeric;
  const DecodedMessage asDigits = DecodePagerCode(record.code, digits, settings);
  if (asDigits.readable && asDigits.display != message.display) {
    record.notes.push_back("as digits on a numbers-only pager: " + sjis::ToUtf8(asDigits.display));
  }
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
    PagerEntry entry;
    if (const std::string wrong = ReadPagerLine(line, entry); !wrong.empty()) {
      return "line " + std::to_string(lineNumber) + ": " + wrong;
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

// The first entry with the number decides, as in Read, so a later duplicate has no effect in
// either place. A number that is not in the table is answered.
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
  // Looked up before the next line moves number away.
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
  // Early and timely digits share the one limit. The flag makes the note appear once, however many
  // tones follow the 256th.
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
    // The limit of 20 holds for notes that come in through here; the class's own notes are added
    // past it.
    if (m_call->record.notes.size() < 20) m_call->record.notes.push_back(std::move(note));
  } else if (onNote) {
    onNote(note);
  }
}

void PagingCentre::HangUp(Nanoseconds at) {
  if (!m_call) return;
  // The call is taken out of m_call before Finish runs onRecord, so a callback already sees
  // InCall() as false and may open a new call without losing it.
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
    // One early digit is enough for this verdict, even if the rest came in time. The record then
    // shows the early digits followed by the later ones, in the order they were played.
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
  // The callback has to run before the record is moved into the deque; afterwards record would be
  // left empty.
  if (onRecord) onRecord(record);
  m_records.push_back(std::move(record));
  if (m_records.size() > kKeptRecords) m_records.pop_front();
}

// The carrier from the pagers table or a prefix, else from the codes.
void PagingCentre::Read(CallRecord& record) const {
  PagerProfile pager;
  DecodedMessage message;
  if (const std::optional<Carrier> carrier = KnownCarrier(m_rules, record, pager)) {
    pager.carrier = *carrier;
    message = DecodePagerCode(record.code, pager, m_settings);
    record.carrier = CarrierName(*carrier);
  } else {
    message = DecodeEitherCarrier(record.code, pager, m_settings);
    record.carrier = std::string(CarrierName(pager.carrier)) + " (guessed from the codes)";
  }
  record.display = message.display;
  if (message.readable) {
    record.verdict = Verdict::kDelivered;
    NoteAsDigits(record, pager, message, m_settings);
  } else {
    record.verdict = Verdict::kUnreadable;
    record.reason = message.reason;
  }
}

}  // namespace beepline::pager
