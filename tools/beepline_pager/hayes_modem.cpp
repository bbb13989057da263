#include "tools/beepline_pager/hayes_modem.h"

#include <algorithm>
#include <vector>

namespace beepline::pager {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at i (0 when there is none), i moved past it; more
// than three digits make it -1.
int Number(std::string_view s, std::size_t& i) {
  int value = 0;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    value = value * 10 + (s[i++] - '0');
    // The fourth digit stops the scan, so value stays below 10000 and cannot overflow.
    if (++digits > 3) return -1;
  }
  return value;
}

// The highest value of each basic command with a number.
int HighestValue(char command) {
  // -1 marks an unknown command. D, S, T and P do not get here, because Commands takes them first.
  switch (command) {
    case 'A':
      return 0;
    case 'E':
    case 'H':
    case 'Q':
    case 'V':
    case 'B':
    case 'O':
      return 1;
    case 'L':
    case 'M':
      return 3;
    case 'X':
      return 4;
    case 'I':
    case 'Z':
    case 'N':
    case 'W':
    case 'Y':
      return 9;
    default:
      return -1;
  }
}

// Bytes from the line as a note quotes them: at most 40, as they came.
// Whatever prints a note escapes what a terminal must not get raw.
std::string Quoted(std::string_view bytes) {
  std::string out(bytes.substr(0, 40));
  if (bytes.size() > 40) out += "...";
  return out;
}

}  // namespace

// Restores the settings and registers and forgets a failed call, but leaves m_offHook and the
// answer queue alone. ATZ therefore hangs up itself before its reset, while AT&F keeps an open
// call.
void HayesModem::Reset() {
  m_echo = true;
  m_verbose = true;
  m_quiet = false;
  m_pulse = false;
  m_s.fill(0);
  m_s[2] = 43;  // escape "+"
  m_s[3] = 13;  // CR ends a line
  m_s[4] = 10;
  m_s[5] = 8;  // backspace
  m_s[6] = 2;
  m_s[7] = 50;  // seconds to wait for a carrier
  m_s[8] = 2;   // seconds of a dial pause ","
  m_failedCall.reset();
}

void HayesModem::Send(std::string_view bytes) {
  if (m_answers == Answers::kSilent) return;
  // A piece that does not fit is dropped whole and counted; a shorter one after it may still fit.
  // Silent mode returns before this, so its unsent answers do not count as dropped.
  if (m_out.size() + bytes.size() > kAnswerQueue) {
    m_dropped += bytes.size();
    return;
  }
  m_out += bytes;
}

void HayesModem::Result(std::string_view words, int number) {
  if (m_quiet) return;
  if (m_verbose) {
    Send("\r\n");
    Send(words);
    Send("\r\n");
  } else {
    Send(std::to_string(number));
    Send("\r");
  }
}

// The number beside each text is what goes out after V0: a busy call then answers "7" and a CR.
void HayesModem::FailedResult(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::kBusy:
      return Result("BUSY", 7);
    case CallOutcome::kNoAnswer:
      return Result("NO ANSWER", 8);
    case CallOutcome::kNoDialtone:
      return Result("NO DIALTONE", 6);
    case CallOutcome::kError:
    case CallOutcome::kAnswer:
      return Result("ERROR", 4);
  }
}

void HayesModem::Receive(std::string_view bytes, Nanoseconds now) {
  // Settles what is already due before the bytes are judged; otherwise a byte arriving after the
  // end of a dial would still abort it.
  Tick(now);
  for (const char b : bytes) {
    // The LF that follows a CR is no new input to a busy modem.
    if (m_state != State::kCommand && b == '\n') continue;
    if (m_state == State::kResetting) {
      ++m_droppedInput;
      continue;
    }
    // The aborting byte is used up: it is neither echoed nor taken as the start of a command. A
    // call that was open before this dial is hung up too.
    if (m_state == State::kDialling) {
      // Any byte ends a dial in progress, as on a real modem.
      m_dial.clear();
      m_state = State::kCommand;
      Note("a byte from the port ended the dial in progress");
      EndCall(now);
      Result("NO CARRIER", 3);
      continue;
    }
    if (b == '\0') {
      ++m_nuls;
      continue;
    }
    // The echo comes before the byte is acted on, so the CR goes out ahead of the answer, and
    // "ATE0" is itself still echoed in full.
    if (m_echo) Send(std::string_view(&b, 1));
    if (b == '\r') {
      if (m_inLine) {
        m_inLine = false;
        Line(m_line, now);
      } else if (m_strayBytes > 0) {
        Note(std::to_string(m_strayBytes) + " bytes outside a command line ignored");
        m_strayBytes = 0;
      }
      // Forgetting the last byte keeps an "A" before the CR from pairing with a "T" after it.
      m_lastByte = 0;
      continue;
    }
    if (b == '\n') continue;
    if (b == '\b') {
      // m_line starts after "AT", so backspaces cannot erase the prefix or leave the command line.
      if (m_inLine && !m_line.empty()) m_line.pop_back();
      continue;
    }
    if (!m_inLine) {
      // Both letters must have the same case. With "AAT" the two "A"s count as stray and the
      // second is taken back here, so Line notes 1 byte before the command.
      if ((m_lastByte == 'A' && b == 'T') || (m_lastByte == 'a' && b == 't')) {
        m_inLine = true;
        m_line.clear();
        m_lineBytes = 0;
        if (m_strayBytes > 0) --m_strayBytes;  // the "A" was the start of the line
      } else {
        ++m_strayBytes;
      }
      m_lastByte = b;
      continue;
    }
    // Counting goes on past kMaxLine so that Line can refuse the whole line instead of running a
    // shortened one: 255 bytes after "AT" pass, 256 are refused.
    ++m_lineBytes;
    if (m_line.size() < kMaxLine) m_line += b;
  }
}

void HayesModem::Line(std::string_view line, Nanoseconds now) {
  if (m_nuls > 0) {
    Note(std::to_string(m_nuls) + " NUL bytes ignored");
    m_nuls = 0;
  }
  if (m_strayBytes > 0) {
    Note(std::to_string(m_strayBytes) + " bytes before \"AT\" ignored");
    m_strayBytes = 0;
  }
  if (m_lineBytes > kMaxLine) {
    Note("a command line of " + std::to_string(m_lineBytes + 2) + " bytes refused (at most " +
         std::to_string(kMaxLine) + ")");
    Result("ERROR", 4);
    return;
  }
  Commands(line, now);
  Tick(now);  // a dial without pauses is played at once
}

void HayesModem::Commands(std::string_view commands, Nanoseconds now) {
  std::size_t i = 0;
  while (i < commands.size()) {
    const char c = Upper(commands[i++]);
    if (c == ' ') continue;
    if (c == 'D') {
      // The dial string is the rest of the line.
      if (!Dial(commands.substr(i), now)) Result("ERROR", 4);
      return;
    }
    Then then = Then::kGoOn;
    if (c == 'S') {
      then = RegisterCommand(commands, i);
    } else if (c == '&' || c == '\\' || c == '%') {
      then = ExtendedCommand(c, commands, i);
    } else if (c == '+') {
      // Extended commands (+FCLASS=8 and the like) run to the next ";".
      while (i < commands.size() && commands[i] != ';') ++i;
      if (i < commands.size()) ++i;
    } else if (c == 'T' || c == 'P') {
      m_pulse = c == 'P';
    } else {
      then = BasicCommand(c, commands, i, now);
    }
    if (then == Then::kStop) return;
  }
  Result("OK", 0);
}

HayesModem::Then HayesModem::Refuse(std::string_view commands, std::string_view why) {
  Note("refused \"AT" + Quoted(commands) + "\": " + std::string(why));
  Result("ERROR", 4);
  return Then::kStop;
}

HayesModem::Then HayesModem::RegisterCommand(std::string_view commands, std::size_t& i) {
  const int reg = Number(commands, i);
  if (reg < 0 || reg >= static_cast<int>(m_s.size())) return Refuse(commands, "no such register");
  if (i < commands.size() && commands[i] == '?') {
    ++i;
    const std::string value = std::to_string(m_s[static_cast<std::size_t>(reg)]);
    Send("\r\n" + std::string(3 - std::min<std::size_t>(3, value.size()), '0') + value + "\r\n");
    return Then::kGoOn;
  }
  if (i < commands.size() && commands[i] == '=') {
    ++i;
    const int value = Number(commands, i);
    if (value < 0 || value > 255) return Refuse(commands, "a register holds 0 to 255");
    m_s[static_cast<std::size_t>(reg)] = value;
    return Then::kGoOn;
  }
  return Refuse(commands, "S needs \"=\" or \"?\"");
}

HayesModem::Then HayesModem::ExtendedCommand(char prefix, std::string_view commands,
                                             std::size_t& i) {
  if (i >= commands.size() || Upper(commands[i]) < 'A' || Upper(commands[i]) > 'Z') {
    return Refuse(commands, "an extended command needs its letter");
  }
  const char letter = Upper(commands[i++]);
  if (Number(commands, i) < 0) return Refuse(commands, "value out of range");
  if (prefix == '&' && letter == 'F') Reset();
  return Then::kGoOn;
}

HayesModem::Then HayesModem::BasicCommand(char command, std::string_view commands, std::size_t& i,
                                          Nanoseconds now) {
  const int highest = HighestValue(command);
  if (highest < 0) {
    return Refuse(commands, "unknown command '" + Quoted(commands.substr(i - 1, 1)) + "'");
  }
  const int value = Number(commands, i);
  if (value < 0 || value > highest) {
    return Refuse(commands, std::string("value out of range for ") + command);
  }
  switch (command) {
    case 'Z':
      // The reset answers when it is done; the rest of the line is not read.
      EndCall(now);
      m_state = State::kResetting;
      m_busyUntil = now + m_timing.reset;
      return Then::kStop;
    case 'H':
      if (value == 0) {
        EndCall(now);
        m_failedCall.reset();
      }
      break;
    case 'A':
    case 'O':
      Result("NO CARRIER", 3);  // no data call to answer or return to
      return Then::kStop;
    case 'E':
      m_echo = value == 1;
      break;
    case 'V':
      m_verbose = value == 1;
      break;
    case 'Q':
      m_quiet = value == 1;
      break;
    default:
      break;
  }
  return Then::kGoOn;
}

bool HayesModem::Dial(std::string_view dial, Nanoseconds now) {
  const std::optional<DialString> read = ReadDialString(dial, now);
  if (!read) return false;
  m_dial.clear();
  std::size_t first = 0;
  if (!m_offHook) {
    first = TakeNumber(read->digits);
    if (StartCall(read->digits, first, now) == Then::kStop) return true;
  } else if (++m_codeDials > 1) {
    Note("another code dial on the same call");
  }
  PlanTones(*read, first);
  return true;
}

std::optional<HayesModem::DialString> HayesModem::ReadDialString(std::string_view dial,
                                                                 Nanoseconds now) {
  const Nanoseconds comma = m_timing.comma.value_or(std::chrono::seconds(m_s[8]));
  DialString read;
  Nanoseconds t = now;
  bool pulse = m_pulse;
  bool droppedPulse = false, letters = false;
  int group = 0;
  bool groupHasDigits = false;
  std::size_t i = 0;
  for (; i < dial.size() && !read.semicolon; ++i) {
    const char c = Upper(dial[i]);
    if (IsDigit(c) || c == '*' || c == '#' || (c >= 'A' && c <= 'D')) {
      if (c >= 'A' && c <= 'D') letters = true;
      if (pulse && !IsDigit(c)) {
        droppedPulse = true;  // a pulse dial has only digits
        continue;
      }
      read.digits.push_back({c, t, group});
      groupHasDigits = true;
    } else if (c == ',') {
      t += comma;
      if (groupHasDigits) ++group;
      groupHasDigits = false;
    } else if (c == 'T' || c == 'P') {
      pulse = c == 'P';
    } else if (c == '!') {
      t += std::chrono::milliseconds(500);  // hook flash
    } else if (c == ';') {
      read.semicolon = true;
    } else if (c == 'W' || c == '@' || c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') {
      // waits that return at once here, and punctuation
    } else {
      Note("refused the dial \"" + Quoted(dial) + "\": '" + Quoted(dial.substr(i, 1)) +
           "' is no dial character");
      return std::nullopt;
    }
  }
  if (i < dial.size()) Note("bytes after the ';' of a dial ignored");
  if (droppedPulse) Note("'*', '#' and 'A'-'D' cannot be pulse-dialled: dropped");
  if (letters) Note("DTMF letters 'A'-'D' in a dial string");
  read.end = t;
  return read;
}

std::size_t HayesModem::TakeNumber(const std::vector<DialDigit>& digits) {
  // A short first group before a pause is the outside-line prefix.
  m_dialOutside.clear();
  m_dialNumber.clear();
  int numberGroup = 0;
  const bool anyLater = !digits.empty() && digits.back().group > 0;
  std::size_t firstGroupLength = 0;
  while (firstGroupLength < digits.size() && digits[firstGroupLength].group == 0) {
    ++firstGroupLength;
  }
  if (anyLater && firstGroupLength > 0 && firstGroupLength <= 2) numberGroup = 1;
  std::size_t first = 0;
  for (; first < digits.size() && digits[first].group <= numberGroup; ++first) {
    (digits[first].group < numberGroup ? m_dialOutside : m_dialNumber) += digits[first].c;
  }
  return first;
}

HayesModem::Then HayesModem::StartCall(const std::vector<DialDigit>& digits, std::size_t first,
                                       Nanoseconds now) {
  m_codeDials = 0;
  const bool codes = m_dialNumber.find_first_of("*#") != std::string::npos;
  if (m_failedCall && codes) {
    // The codes of a call that failed: there is no call to play them on.
    Note("a code dial after a failed call (" + std::string(OutcomeText(*m_failedCall)) +
         "): not played");
    if (*m_failedCall == CallOutcome::kBusy || *m_failedCall == CallOutcome::kNoAnswer) {
      Result("NO CARRIER", 3);
    } else {
      FailedResult(*m_failedCall);
    }
    return Then::kStop;
  }
  if (!m_dialNumber.empty() && !codes) m_failedCall.reset();
  if (m_dialNumber.empty()) {
    Note("a dial without a number");
    return Then::kGoOn;
  }
  return DialNumber(digits[first - 1].at, now);
}

HayesModem::Then HayesModem::DialNumber(Nanoseconds at, Nanoseconds now) {
  const PagingCentre::Progress progress = m_centre.CallProgress(m_dialNumber);
  m_dialOutcome = progress.outcome;
  switch (progress.outcome) {
    case CallOutcome::kAnswer:
      m_dial.push_back({DialStep::Kind::kPlaceCall, at});
      return Then::kGoOn;
    case CallOutcome::kNoDialtone:
    case CallOutcome::kError:
      // Before a digit is dialled: no dial tone, or a refused dial.
      m_centre.Call(m_dialNumber, m_dialOutside, now);
      m_centre.HangUp(now);
      m_failedCall = progress.outcome;
      FailedResult(progress.outcome);
      return Then::kStop;
    case CallOutcome::kBusy:
    case CallOutcome::kNoAnswer:
      // The number is dialled; what follows it is never played.
      m_dial.push_back({DialStep::Kind::kPlaceCall, at});
      m_dial.push_back({DialStep::Kind::kCallFailed, at + progress.after});
      m_state = State::kDialling;
      return Then::kStop;
  }
  return Then::kGoOn;
}

void HayesModem::PlanTones(const DialString& dial, std::size_t first) {
  for (std::size_t k = first; k < dial.digits.size(); ++k) {
    m_dial.push_back({DialStep::Kind::kTone, dial.digits[k].at, dial.digits[k].c});
  }
  m_dial.push_back({DialStep::Kind::kDone, dial.end});
  if (!dial.semicolon) {
    // A data call: no carrier ever comes from a paging centre.
    Note("a dial without ';' waits for a data carrier");
    m_dial.push_back({DialStep::Kind::kNoCarrier, dial.end + std::chrono::seconds(m_s[7])});
  }
  m_state = State::kDialling;
}

void HayesModem::Step(const DialStep& step) {
  switch (step.kind) {
    case DialStep::Kind::kPlaceCall:
      m_centre.Call(m_dialNumber, m_dialOutside, step.at);
      m_offHook = true;
      break;
    case DialStep::Kind::kTone:
      m_centre.Tone(step.digit, step.at);
      break;
    case DialStep::Kind::kDone:
      // Tick removes a step after running it, so this one still counts in the size. If kNoCarrier
      // follows, no "OK" is sent and the modem keeps dialling.
      if (m_dial.size() == 1) {  // only this step left: a voice dial with ";"
        m_state = State::kCommand;
        Result("OK", 0);
      }
      break;
    case DialStep::Kind::kNoCarrier:
      m_state = State::kCommand;
      EndCall(step.at);
      Result("NO CARRIER", 3);
      break;
    case DialStep::Kind::kCallFailed:
      m_state = State::kCommand;
      EndCall(step.at);
      // Set once the call is down, so that the next code dial takes the on-hook path in Dial and
      // finds the failure.
      m_failedCall = m_dialOutcome;
      FailedResult(m_dialOutcome);
      break;
  }
}

void HayesModem::Tick(Nanoseconds now) {
  if (m_state == State::kResetting && now >= m_busyUntil) {
    Reset();
    m_state = State::kCommand;
    if (m_droppedInput > 0) {
      Note(std::to_string(m_droppedInput) + " bytes during the reset dropped");
      m_droppedInput = 0;
    }
    Result("OK", 0);
  }
  // One late Tick catches up on several steps. Each passes its planned moment to the centre, not
  // now, so the pauses between tones keep their length.
  while (m_state == State::kDialling && !m_dial.empty() && m_dial.front().at <= now) {
    const DialStep step = m_dial.front();
    Step(step);
    if (!m_dial.empty()) m_dial.pop_front();
  }
}

std::optional<Nanoseconds> HayesModem::NextDeadline() const {
  if (m_state == State::kResetting) return m_busyUntil;
  if (m_state == State::kDialling && !m_dial.empty()) return m_dial.front().at;
  return std::nullopt;
}

void HayesModem::EndCall(Nanoseconds now) {
  // Makes a second hang-up harmless: the centre hears of the end once per open call, and "ATH"
  // with no call up does nothing here.
  if (!m_offHook) return;
  m_offHook = false;
  m_codeDials = 0;
  m_centre.HangUp(now);
}

}  // namespace beepline::pager
