#include "hayes_modem.h"

#include <algorithm>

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
    if (++digits > 3) return -1;
  }
  return value;
}

// The highest value of each basic command with a number.
int HighestValue(char command) {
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

void HayesModem::Reset() {
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  pulse_ = false;
  s_.fill(0);
  s_[2] = 43;  // escape "+"
  s_[3] = 13;  // CR ends a line
  s_[4] = 10;
  s_[5] = 8;  // backspace
  s_[6] = 2;
  s_[7] = 50;  // seconds to wait for a carrier
  s_[8] = 2;   // seconds of a dial pause ","
  failedCall_.reset();
}

void HayesModem::Send(std::string_view bytes) {
  if (answers_ == Answers::kSilent) return;
  if (out_.size() + bytes.size() > kAnswerQueue) {
    dropped_ += bytes.size();
    return;
  }
  out_ += bytes;
}

void HayesModem::Result(std::string_view words, int number) {
  if (quiet_) return;
  if (verbose_) {
    Send("\r\n");
    Send(words);
    Send("\r\n");
  } else {
    Send(std::to_string(number));
    Send("\r");
  }
}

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
  Tick(now);
  for (const char b : bytes) {
    // The LF that follows a CR is no new input to a busy modem.
    if (state_ != State::kCommand && b == '\n') continue;
    if (state_ == State::kResetting) {
      ++droppedInput_;
      continue;
    }
    if (state_ == State::kDialling) {
      // Any byte ends a dial in progress, as on a real modem.
      dial_.clear();
      state_ = State::kCommand;
      Note("a byte from the port ended the dial in progress");
      EndCall(now);
      Result("NO CARRIER", 3);
      continue;
    }
    if (b == '\0') {
      ++nuls_;
      continue;
    }
    if (echo_) Send(std::string_view(&b, 1));
    if (b == '\r') {
      if (inLine_) {
        inLine_ = false;
        Line(line_, now);
      } else if (strayBytes_ > 0) {
        Note(std::to_string(strayBytes_) + " bytes outside a command line ignored");
        strayBytes_ = 0;
      }
      lastByte_ = 0;
      continue;
    }
    if (b == '\n') continue;
    if (b == '\b') {
      if (inLine_ && !line_.empty()) line_.pop_back();
      continue;
    }
    if (!inLine_) {
      if ((lastByte_ == 'A' && b == 'T') || (lastByte_ == 'a' && b == 't')) {
        inLine_ = true;
        line_.clear();
        lineBytes_ = 0;
        if (strayBytes_ > 0) --strayBytes_;  // the "A" was the start of the line
      } else {
        ++strayBytes_;
      }
      lastByte_ = b;
      continue;
    }
    ++lineBytes_;
    if (line_.size() < kMaxLine) line_ += b;
  }
}

void HayesModem::Line(std::string_view line, Nanoseconds now) {
  if (nuls_ > 0) {
    Note(std::to_string(nuls_) + " NUL bytes ignored");
    nuls_ = 0;
  }
  if (strayBytes_ > 0) {
    Note(std::to_string(strayBytes_) + " bytes before \"AT\" ignored");
    strayBytes_ = 0;
  }
  if (lineBytes_ > kMaxLine) {
    Note("a command line of " + std::to_string(lineBytes_ + 2) + " bytes refused (at most " +
         std::to_string(kMaxLine) + ")");
    Result("ERROR", 4);
    return;
  }
  Commands(line, now);
  Tick(now);  // a dial without pauses is played at once
}

void HayesModem::Commands(std::string_view commands, Nanoseconds now) {
  std::size_t i = 0;
  const auto error = [this, &commands](std::string_view what) {
    Note("refused \"AT" + Quoted(commands) + "\": " + std::string(what));
    Result("ERROR", 4);
  };
  while (i < commands.size()) {
    const char c = Upper(commands[i++]);
    if (c == ' ') continue;
    if (c == 'D') {
      if (!Dial(commands.substr(i), now)) Result("ERROR", 4);
      return;
    }
    if (c == 'S') {
      const int reg = Number(commands, i);
      if (reg < 0 || reg >= static_cast<int>(s_.size())) return error("no such register");
      if (i < commands.size() && commands[i] == '?') {
        ++i;
        const std::string value = std::to_string(s_[static_cast<std::size_t>(reg)]);
        Send("\r\n" + std::string(3 - std::min<std::size_t>(3, value.size()), '0') + value +
             "\r\n");
      } else if (i < commands.size() && commands[i] == '=') {
        ++i;
        const int value = Number(commands, i);
        if (value < 0 || value > 255) return error("a register holds 0 to 255");
        s_[static_cast<std::size_t>(reg)] = value;
      } else {
        return error("S needs \"=\" or \"?\"");
      }
      continue;
    }
    if (c == '&' || c == '\\' || c == '%') {
      if (i >= commands.size() || Upper(commands[i]) < 'A' || Upper(commands[i]) > 'Z') {
        return error("an extended command needs its letter");
      }
      const char letter = Upper(commands[i++]);
      if (Number(commands, i) < 0) return error("value out of range");
      if (c == '&' && letter == 'F') Reset();
      continue;
    }
    if (c == '+') {
      // Extended commands (+FCLASS=8 and the like) run to the next ";".
      while (i < commands.size() && commands[i] != ';') ++i;
      if (i < commands.size()) ++i;
      continue;
    }
    if (c == 'T' || c == 'P') {
      pulse_ = c == 'P';
      continue;
    }
    const int highest = HighestValue(c);
    if (highest < 0) return error("unknown command '" + Quoted(commands.substr(i - 1, 1)) + "'");
    const int value = Number(commands, i);
    if (value < 0 || value > highest) return error(std::string("value out of range for ") + c);
    switch (c) {
      case 'Z':
        // The reset answers when it is done; the rest of the line is not read.
        EndCall(now);
        state_ = State::kResetting;
        busyUntil_ = now + timing_.reset;
        return;
      case 'H':
        if (value == 0) {
          EndCall(now);
          failedCall_.reset();
        }
        break;
      case 'A':
      case 'O':
        Result("NO CARRIER", 3);  // no data call to answer or return to
        return;
      case 'E':
        echo_ = value == 1;
        break;
      case 'V':
        verbose_ = value == 1;
        break;
      case 'Q':
        quiet_ = value == 1;
        break;
      default:
        break;
    }
  }
  Result("OK", 0);
}

bool HayesModem::Dial(std::string_view dial, Nanoseconds now) {
  const Nanoseconds comma = timing_.comma.value_or(std::chrono::seconds(s_[8]));
  Nanoseconds t = now;
  bool pulse = pulse_;
  bool semicolon = false;
  bool droppedPulse = false, letters = false;
  // The digits in groups: a pause ends a group.
  struct Digit {
    char c;
    Nanoseconds at;
    int group;
  };
  std::vector<Digit> digits;
  int group = 0;
  bool groupHasDigits = false;
  std::size_t i = 0;
  for (; i < dial.size() && !semicolon; ++i) {
    const char c = Upper(dial[i]);
    if (IsDigit(c) || c == '*' || c == '#' || (c >= 'A' && c <= 'D')) {
      if (c >= 'A' && c <= 'D') letters = true;
      if (pulse && !IsDigit(c)) {
        droppedPulse = true;  // a pulse dial has only digits
        continue;
      }
      digits.push_back({c, t, group});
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
      semicolon = true;
    } else if (c == 'W' || c == '@' || c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') {
      // waits that return at once here, and punctuation
    } else {
      Note("refused the dial \"" + Quoted(dial) + "\": '" + Quoted(dial.substr(i, 1)) +
           "' is no dial character");
      return false;
    }
  }
  if (i < dial.size()) Note("bytes after the ';' of a dial ignored");
  if (droppedPulse) Note("'*', '#' and 'A'-'D' cannot be pulse-dialled: dropped");
  if (letters) Note("DTMF letters 'A'-'D' in a dial string");

  dial_.clear();
  std::size_t first = 0;
  if (!offHook_) {
    // A short first group before a pause is the outside-line prefix.
    dialOutside_.clear();
    dialNumber_.clear();
    int numberGroup = 0;
    const bool anyLater = !digits.empty() && digits.back().group > 0;
    std::size_t firstGroupLength = 0;
    while (firstGroupLength < digits.size() && digits[firstGroupLength].group == 0) {
      ++firstGroupLength;
    }
    if (anyLater && firstGroupLength > 0 && firstGroupLength <= 2) numberGroup = 1;
    for (; first < digits.size() && digits[first].group <= numberGroup; ++first) {
      (digits[first].group < numberGroup ? dialOutside_ : dialNumber_) += digits[first].c;
    }
    codeDials_ = 0;
    const bool codes = dialNumber_.find_first_of("*#") != std::string::npos;
    if (failedCall_ && codes) {
      // The codes of a call that failed: there is no call to play them on.
      Note("a code dial after a failed call (" + std::string(OutcomeText(*failedCall_)) +
           "): not played");
      if (*failedCall_ == CallOutcome::kBusy || *failedCall_ == CallOutcome::kNoAnswer) {
        Result("NO CARRIER", 3);
      } else {
        FailedResult(*failedCall_);
      }
      return true;
    }
    if (!dialNumber_.empty() && !codes) failedCall_.reset();
    if (dialNumber_.empty()) {
      Note("a dial without a number");
    } else {
      const PagingCentre::Progress progress = centre_.CallProgress(dialNumber_);
      dialOutcome_ = progress.outcome;
      switch (progress.outcome) {
        case CallOutcome::kAnswer:
          dial_.push_back({DialStep::Kind::kPlaceCall, digits[first - 1].at});
          break;
        case CallOutcome::kNoDialtone:
        case CallOutcome::kError:
          // Before a digit is dialled: no dial tone, or a refused dial.
          centre_.Call(dialNumber_, dialOutside_, now);
          centre_.HangUp(now);
          failedCall_ = progress.outcome;
          FailedResult(progress.outcome);
          return true;
        case CallOutcome::kBusy:
        case CallOutcome::kNoAnswer:
          // The number is dialled; what follows it is never played.
          dial_.push_back({DialStep::Kind::kPlaceCall, digits[first - 1].at});
          dial_.push_back({DialStep::Kind::kCallFailed, digits[first - 1].at + progress.after});
          state_ = State::kDialling;
          return true;
      }
    }
  } else if (++codeDials_ > 1) {
    Note("another code dial on the same call");
  }
  for (std::size_t k = first; k < digits.size(); ++k) {
    dial_.push_back({DialStep::Kind::kTone, digits[k].at, digits[k].c});
  }
  dial_.push_back({DialStep::Kind::kDone, t});
  if (!semicolon) {
    // A data call: no carrier ever comes from a paging centre.
    Note("a dial without ';' waits for a data carrier");
    dial_.push_back({DialStep::Kind::kNoCarrier, t + std::chrono::seconds(s_[7])});
  }
  state_ = State::kDialling;
  return true;
}

void HayesModem::Step(const DialStep& step) {
  switch (step.kind) {
    case DialStep::Kind::kPlaceCall:
      centre_.Call(dialNumber_, dialOutside_, step.at);
      offHook_ = true;
      break;
    case DialStep::Kind::kTone:
      centre_.Tone(step.digit, step.at);
      break;
    case DialStep::Kind::kDone:
      if (dial_.size() == 1) {  // only this step left: a voice dial with ";"
        state_ = State::kCommand;
        Result("OK", 0);
      }
      break;
    case DialStep::Kind::kNoCarrier:
      state_ = State::kCommand;
      EndCall(step.at);
      Result("NO CARRIER", 3);
      break;
    case DialStep::Kind::kCallFailed:
      state_ = State::kCommand;
      EndCall(step.at);
      failedCall_ = dialOutcome_;
      FailedResult(dialOutcome_);
      break;
  }
}

void HayesModem::Tick(Nanoseconds now) {
  if (state_ == State::kResetting && now >= busyUntil_) {
    Reset();
    state_ = State::kCommand;
    if (droppedInput_ > 0) {
      Note(std::to_string(droppedInput_) + " bytes during the reset dropped");
      droppedInput_ = 0;
    }
    Result("OK", 0);
  }
  while (state_ == State::kDialling && !dial_.empty() && dial_.front().at <= now) {
    const DialStep step = dial_.front();
    Step(step);
    if (!dial_.empty()) dial_.pop_front();
  }
}

std::optional<Nanoseconds> HayesModem::NextDeadline() const {
  if (state_ == State::kResetting) return busyUntil_;
  if (state_ == State::kDialling && !dial_.empty()) return dial_.front().at;
  return std::nullopt;
}

void HayesModem::EndCall(Nanoseconds now) {
  if (!offHook_) return;
  offHook_ = false;
  codeDials_ = 0;
  centre_.HangUp(now);
}

}  // namespace beepline::pager
