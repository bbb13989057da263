/*
 * Tells how a send goes: lines on stderr for a person and, on request, one JSON object on stdout.
 * The caller first hands over the page, port and plan, which are kept in members, then reports
 * progress through Opened, StepRan and Waiting; Finish turns the RunResult into an outcome word,
 * an exit status and a closing line, and PrintJson draws on all that was stored. On a terminal the
 * progress is one line rewritten in place, and m_statusShown lets Tell wipe it before a lasting
 * line. SplitUtf8, a strict decoder, also lives here and serves the JSON escaping.
 */
#include "report.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "modem/modem_answers.h"
#include "resources/send_log_resources.h"
#include "resources/send_resources.h"
#include "session/phone_book_entry.h"
#include "shared/sjis.h"
#include "shared/text.h"

namespace beepline::tools {
namespace {

std::string_view CarrierName(Carrier carrier) {
  return carrier == Carrier::kNttDocomo ? "NTT DoCoMo" : "Tele Message";
}

// A message of the program's in one line: its line breaks become blanks.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

// Bytes that came from the modem or go to it, readable in one line:
// printable ASCII as it is, the rest as \xNN.
std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // char may be signed; without the cast a byte from 0x80 up could be negative and the shift
    // below would index outside kHex.
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that a \x in the output can only be an escape. A carriage
    // return becomes \x0d, a backslash \x5c.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

// A command line as the dry run shows it: without its CR LF.
std::string Shown(std::string_view line) {
  // Only one CR LF at the very end goes. A CR or LF anywhere else stays visible as \x0d or \x0a.
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return Printable(line);
}

// A JSON string. Text that is not UTF-8 (bytes from the modem) goes in
// byte by byte as \u00NN, so that the object is always valid.
std::string Json(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool utf8 = SplitUtf8(text).has_value();
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Milliseconds(std::chrono::nanoseconds d) {
  char text[32];
  // Three decimals keep microseconds: 1234567 ns gives "1.235".
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(d.count()) / 1e6);
  return text;
}

std::string_view KindName(ModemAnswer::Kind kind) {
  switch (kind) {
    case ModemAnswer::Kind::kResult:
      return "result";
    case ModemAnswer::Kind::kEcho:
      return "echo";
    case ModemAnswer::Kind::kOther:
      break;
  }
  return "other";
}

// The outcome of a modem's failure: "busy", "no-dialtone", ...
std::string FailureOutcome(ResultCode code) {
  std::string out(ResultWord(code));
  for (char& c : out) c = c == ' ' ? '-' : ToLowerAscii(c);
  return out;
}

// What the status line says from this step until the next one: StepRan stores it in m_stage and
// Waiting puts the countdown behind it.
std::string StageAfter(SendStep step, const SendContext& send) {
  switch (step) {
    case SendStep::kPrefix:
      return "initialising";
    case SendStep::kDial:
      return "dialling " + send.PagerNumber;
    case SendStep::kCode:
      return "sending the message";
    case SendStep::kHangUp:
      return "hung up";
  }
  return {};
}

}  // namespace

// All or nothing: the first bad byte gives nullopt, while empty text gives an empty list. The
// entries hold offsets and lengths into text, not copies, so a caller needs the same bytes to show
// a character.
std::optional<std::vector<Utf8Char>> SplitUtf8(std::string_view text) {
  std::vector<Utf8Char> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t code = 0;
    // The smallest code that needs n bytes, to catch forms longer than necessary: C1 81 decodes to
    // 0x41, which is below 0x80, and is refused.
    char32_t least = 0;
    if (b0 < 0x80) {
      n = 1;
      code = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      n = 2;
      code = b0 & 0x1F;
      least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      n = 3;
      code = b0 & 0x0F;
      least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      n = 4;
      code = b0 & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    // A character cut off at the end of the text is an error; this also keeps the loop below from
    // reading past the end.
    if (i + n > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // Each following byte adds six bits. For E3 81 82 the code goes from 3 to 3 * 64 + 1 = 193,
      // then to 193 * 64 + 2 = 12354, which is U+3042.
      code = (code << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are no UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    chars.push_back({i, n, code});
    i += n;
  }
  return chars;
}

std::size_t Utf8ErrorAt(std::string_view text) {
  // The longest start that is UTF-8, found one character at a time.
  std::size_t good = 0;
  // Widens a window from one to four bytes until it decodes, then moves past it. For 'a' E3 81 the
  // 'a' passes, the windows E3 and E3 81 fail, the text ends and 1 is returned: the start of the
  // bad character, not the byte where it breaks. Wholly valid text returns its size.
  while (good < text.size()) {
    std::size_t next = good + 1;
    while (next <= text.size() && next - good <= 4 && !SplitUtf8(text.substr(good, next - good))) {
      ++next;
    }
    if (next > text.size() || next - good > 4) return good;
    good = next;
  }
  return good;
}

// quiet also switches m_terminal off, so Waiting has only that to test. It is stderr that is asked
// about, since the status line goes there; stdout may be redirected for the JSON without losing
// it.
Report::Report(bool quiet, bool json)
    : m_quiet(quiet), m_json(json), m_terminal(!quiet && ::isatty(STDERR_FILENO) == 1) {}

void Report::Tell(const std::string& text) {
  if (m_quiet) return;
  ClearStatus();
  std::fprintf(stderr, "beepline-send: %s\n", text.c_str());
}

// Only stores the page; nothing is sent or printed. It has to come before the calls that read
// m_send or m_message, such as Unsendable, StepRan and Finish.
void Report::Send(const SendContext& send, std::string utf8Message) {
  m_send = send;
  m_message = std::move(utf8Message);
}

void Report::Port(std::string comName, std::string device) {
  m_comName = std::move(comName);
  m_device = std::move(device);
}

void Report::RecipientNotFound(const std::string& name, std::size_t exactMatches, bool similar,
                               const std::vector<std::string>& candidates) {
  // Kept in m_reason even when quiet silences the Tell below, because PrintJson gives it as
  // "reason".
  m_reason = exactMatches > 1
                 ? std::to_string(exactMatches) + " phone book entries are named \"" + name + "\""
                 : "no phone book entry is named \"" + name + "\"";
  Tell(m_reason + (candidates.empty() ? std::string(" (the phone book is empty)")
                   : exactMatches > 1 ? std::string(":")
                   : similar          ? std::string("; names that hold it:")
                                      : std::string("; the phone book has:")));
  // The list below is written straight to stderr and not through Tell, so quiet has to be tested
  // here again.
  if (m_quiet) return;
  for (const std::string& entry : candidates) {
    const PhoneBookFields fields = SplitPhoneBookEntry(entry);
    std::fprintf(stderr, "  %s\t%s\t%s\n", sjis::ToUtf8(NameOf(fields.name)).c_str(),
                 sjis::ToUtf8(PagerNumberOf(fields.number)).c_str(),
                 sjis::ToUtf8(fields.typeCode).c_str());
  }
}

// chars must be the split of the message given to Send, since their offsets are applied to
// m_message. rejectedAt counts bytes of the CP932 text instead, so the loop adds up each
// character's CP932 length until the sum passes it. With a two-byte kana followed by 'x' and
// rejectedAt 2, the sums are 2 and 3, and 'x' is reported as character 2.
void Report::Unsendable(const std::vector<Utf8Char>& chars, std::size_t rejectedAt,
                        const SendContext& send) {
  // The character whose CP932 bytes hold the rejected byte, and its place.
  std::size_t bytes = 0;
  // The size stands for "not found": the reason is then the general text alone, without a detail.
  std::size_t index = chars.size();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bytes += sjis::FromUtf8(m_message.substr(chars[i].offset, chars[i].length)).size();
    if (rejectedAt < bytes) {
      index = i;
      break;
    }
  }
  std::string detail;
  if (index < chars.size()) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(chars[index].code));
    // A control character is shown as an escape, so that a line break in the message cannot split
    // the report. It is one byte long in UTF-8, hence the length of 1.
    const std::string shown = chars[index].code < 0x20 || chars[index].code == 0x7F
                                  ? Printable(m_message.substr(chars[index].offset, 1))
                                  : m_message.substr(chars[index].offset, chars[index].length);
    detail = "character " + std::to_string(index + 1) + ", \"" + shown + "\" (" + code +
             "), has no code for " + std::string(CarrierName(send.Carrier)) +
             (send.Numeric ? " in numeric mode" : "");
  }
  m_reason = OneLine(res::kStrUnsendableMessage) + " " + detail;
  Tell(m_reason);
}

void Report::OverLimit(const std::string& message, const SendContext& send) {
  m_reason =
      OneLine(message) + " " + std::string(CarrierName(send.Carrier)) + " pagers show at most " +
      std::to_string(send.Carrier == Carrier::kNttDocomo ? kNttCountLimit : kTeleCountLimit) +
      " characters";
  Tell(m_reason);
}

// Inside the class the method's name hides the type of the same name, so the parameter needs the
// namespace. Before :: functions are ignored in the lookup, so the plain name works in the body.
void Report::LogProblem(const std::string& path, beepline::LogProblem problem) {
  const std::string_view text = problem == LogProblem::kCannotOpen ? res::kStrLogCannotOpen
                                : problem == LogProblem::kTooLarge ? res::kStrLogTooLarge
                                                                   : res::kStrLogNotWritten;
  Tell(path + ": " + OneLine(text));
}

void Report::DryRun(const AppSettings& settings, const SendContext& send,
                    const std::string& logPath) {
  std::string out;
  out += "number   " + send.PagerNumber + "\n";
  out += "carrier  " + std::string(CarrierName(send.Carrier));
  out += send.Carrier == Carrier::kNttDocomo
             ? ", group " + std::to_string(static_cast<int>(send.NttGroup))
             : ", display mode " + std::to_string(static_cast<int>(send.TeleMode));
  out += send.Numeric ? ", numeric\n" : "\n";
  out += "code     " + m_code + "\n";
  out += "port     " + m_comName + " " + m_device + "\n";
  out += "log      " + logPath + "\n";
  out += "schedule\n";
  char row[64];
  // Opening and resetting the port is not among the steps of m_plan, so its row is written by hand
  // ahead of the loop.
  std::snprintf(row, sizeof row, "  %7s  %-8s", "open", "reset");
  out += std::string(row) + Shown(CommLine::kResetLine) + " (then up to " +
         std::to_string(kResetAnswerWait.count() / 1000) + " s for the modem's answer)\n";
  for (const PlannedStep& step : m_plan) {
    std::string line;
    switch (step.step) {
      case SendStep::kPrefix:
        // Without an ExtCommand the step keeps its place and time in the schedule but has no line
        // to show.
        line = settings.ExtCommand.empty() ? std::string("(nothing: no ExtCommand)")
                                           : Shown(CommLine::PrefixLine(settings));
        break;
      case SendStep::kDial:
        line = Shown(CommLine::DialLine(settings, send.PagerNumber, m_code, send.Carrier));
        break;
      case SendStep::kCode:
        line = Shown(CommLine::CodeLine(m_code));
        break;
      case SendStep::kHangUp:
        line = Shown(CommLine::kHangUpLine);
        break;
    }
    // The plan counts in milliseconds: 2500 is shown as 2.5 s.
    std::snprintf(row, sizeof row, "  %5.1f s  %-8s", static_cast<double>(step.at.count()) / 1000,
                  std::string(StepName(step.step)).c_str());
    out += std::string(row) + line + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The JSON follows the table on the same stdout. Without a RunResult each step's actual_ms is
  // null.
  if (m_json) PrintJson("dry-run", 0, nullptr, false, logPath);
}

// For ends that have no RunResult. The object then lacks the listened, answers, failure and logged
// members, and without JSON nothing happens here at all.
void Report::Outcome(std::string outcome, int exitStatus) {
  if (m_json) PrintJson(outcome, exitStatus, nullptr, false, "");
}

// While details are held and the port is not yet open, ReportLineDetail keeps just the latest one.
// After two failed tries to open the port, letting go tells the second only; once Opened has been
// called, the kept detail is dropped unsaid.
void Report::HoldLineDetails(bool hold) {
  if (!hold && m_holding && !m_opened && !m_held.empty()) {
    m_holding = false;
    Tell(m_held);
  }
  m_holding = hold;
  m_held.clear();
}

void Report::ReportLineDetail(const std::string& text) {
  if (m_holding && !m_opened) {
    m_held = text;
    return;
  }
  Tell(text);
}

void Report::Opened() {
  // Finish reads this to tell an interruption that hung up from one before anything was sent, and
  // from here on line details are told at once instead of held.
  m_opened = true;
  Stage(m_comName + " (" + m_device + ") open, the modem reset");
}

void Report::ResetAnswered(bool talks) {
  Stage(talks ? std::string("the modem answers: its answers are listened to")
              : std::string("no answer from the modem to its reset"));
}

void Report::StepRan(SendStep step) {
  // Set for the hang-up too, although that step prints nothing itself: a later Waiting then shows
  // "hung up" and not the stage before.
  m_stage = StageAfter(step, m_send);
  // The codes are shown once, as the step runs; m_stage keeps the shorter wording for the
  // countdown that replaces this line.
  if (step == SendStep::kCode) {
    Stage("sending the codes " + m_code);
  } else if (step != SendStep::kHangUp) {
    Stage(m_stage);
  }
}

void Report::Waiting(std::optional<SendStep> next, Clock::duration left) {
  if (!m_terminal) return;
  // Rounds up, so the countdown does not reach 0 while a millisecond is left: 1001 ms gives 2,
  // 1000 ms gives 1.
  const long long seconds =
      (std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 999) / 1000;
  std::string text = m_stage;
  if (next) {
    text += "  (";
    text += next == SendStep::kPrefix ? std::string("start") : std::string(StepName(*next));
    text += " in " + std::to_string(seconds) + " s)";
  }
  // Goes back to the first column and erases the line. Without a line break the next status
  // overwrites this one, and a shorter text leaves no remains of a longer one.
  std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
  std::fflush(stderr);
  m_statusShown = true;
}

// Off a terminal each stage becomes a lasting line of its own, so a redirected stderr still
// records the steps, though without the countdown.
void Report::Stage(const std::string& text) {
  if (m_quiet) return;
  if (m_terminal) {
    std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
    std::fflush(stderr);
    m_statusShown = true;
    return;
  }
  std::fprintf(stderr, "beepline-send: %s\n", text.c_str());
}

void Report::ClearStatus() {
  // The flag is set only where m_terminal holds, so this test also keeps the escape codes out of a
  // redirected stderr.
  if (!m_statusShown) return;
  std::fprintf(stderr, "\r\x1b[K");
  m_statusShown = false;
}

void Report::Finish(const RunResult& result, bool logged, const std::string& logPath,
                    const std::string& signalName) {
  std::string outcome;
  int exitStatus = 0;
  const std::string where = m_comName + " (" + m_device + ")";
  switch (result.end) {
    case RunEnd::kSent:
      outcome = "sent";
      // A page that went out is "sent" with status 0 even when the log could not be written; only
      // the closing line and the "logged" member differ.
      if (logged) {
        Tell("sent to " + m_send.PagerNumber + " (" + std::string(CarrierName(m_send.Carrier)) +
             "), logged in " + logPath);
      } else {
        Tell("sent to " + m_send.PagerNumber + ", but the send log " + logPath +
             " could not be written");
      }
      break;
    case RunEnd::kPortHeld:
      outcome = "port-held";
      exitStatus = 3;
      break;
    case RunEnd::kPortFailed:
      outcome = "port-unavailable";
      exitStatus = 3;
      break;
    case RunEnd::kLineFailed:
      outcome = "line-error";
      exitStatus = 3;
      Tell("the line to the modem failed during the send; nothing logged");
      break;
    case RunEnd::kModemFailed: {
      // A failure without a result code is reported as if the modem had answered with kError.
      const ResultCode code = result.failure
                                  ? result.failure->answer.code.value_or(ResultCode::kError)
                                  : ResultCode::kError;
      outcome = FailureOutcome(code);
      exitStatus = 5;
      // No step in after means that the failing answer came to the reset, before the first step of
      // the plan.
      const std::string after = result.failure && result.failure->after
                                    ? std::string(StepName(*result.failure->after)) + " command"
                                    : std::string("reset");
      Tell("the modem answered " + std::string(ResultWord(code)) + " after the " + after +
           ": hung up, nothing logged");
      break;
    }
    case RunEnd::kModemSilent:
      outcome = "silent-modem";
      exitStatus = 5;
      Tell("no result code from the modem of " + where +
           " to its reset, so a busy line could not be told from a page that went out: "
           "nothing dialled (--no-answers sends on the timers alone)");
      break;
    case RunEnd::kInterrupted:
      outcome = "interrupted";
      exitStatus = 6;
      Tell("interrupted" + (signalName.empty() ? std::string() : " by " + signalName) +
           (m_opened ? ": hung up, nothing logged" : ": nothing sent"));
      break;
  }
  // Some ends print no closing line, so Tell has not wiped the status for them. It must be gone
  // before the JSON, which may land on the same terminal.
  ClearStatus();
  if (m_json) PrintJson(outcome, exitStatus, &result, logged, logPath);
}

void Report::PrintJson(const std::string& outcome, int exitStatus, const RunResult* result,
                       bool logged, const std::string& logPath) {
  std::string out = "{\"outcome\":" + Json(outcome) + ",\"exit\":" + std::to_string(exitStatus);
  // Present only when a refusal such as Unsendable, OverLimit or RecipientNotFound has set it.
  if (!m_reason.empty()) out += ",\"reason\":" + Json(m_reason);
  out += ",\"number\":" + Json(m_send.PagerNumber);
  out += ",\"carrier\":" + Json(m_send.Carrier == Carrier::kNttDocomo ? "ntt" : "tele");
  out += ",\"numeric\":" + std::string(m_send.Numeric ? "true" : "false");
  out += ",\"message\":" + Json(m_message);
  out += ",\"code\":" + Json(m_code);
  out += ",\"port\":" + Json(m_comName) + ",\"device\":" + Json(m_device);
  out += ",\"steps\":[";
  for (std::size_t i = 0; i < m_plan.size(); ++i) {
    const PlannedStep& step = m_plan[i];
    if (i > 0) out += ',';
    out += "{\"step\":" + Json(StepName(step.step)) +
           ",\"planned_ms\":" + std::to_string(step.at.count()) + ",\"actual_ms\":";
    // The plan sets the list and the run fills in the times, matched by step: a step that did not
    // run stays null, so a reader can see how far the send got. A step planned for 2500 ms that
    // ran after 2501.2 ms has planned_ms 2500 and actual_ms 2501.200.
    std::string actual = "null";
    if (result) {
      for (const StepTiming& ran : result->steps) {
        if (ran.step == step.step) actual = Milliseconds(ran.actual);
      }
    }
    out += actual + "}";
  }
  out += "]";
  if (result) {
    out += ",\"listened\":" + std::string(result->listened ? "true" : "false");
    out += ",\"answers\":[";
    for (std::size_t i = 0; i < result->answers.size(); ++i) {
      const StampedAnswer& a = result->answers[i];
      if (i > 0) out += ',';
      out += "{\"at_ms\":" + Milliseconds(a.at) + ",\"after\":" + Json(a.after) +
             ",\"kind\":" + Json(KindName(a.answer.kind)) + ",\"text\":" + Json(a.answer.text) +
             "}";
    }
    out += "]";
    out += ",\"failure\":";
    if (result->failure) {
      out += "{\"answer\":" + Json(ResultWord(*result->failure->answer.code)) + ",\"after\":" +
             Json(result->failure->after ? StepName(*result->failure->after) : "reset") + "}";
    } else {
      out += "null";
    }
    out += ",\"logged\":" + std::string(logged ? "true" : "false");
    // The path is given only when a line was really written there.
    if (logged) out += ",\"log\":" + Json(logPath);
  }
  out += "}\n";
  // The object is built in full and written in one go, with its length, then flushed so that a
  // program reading the pipe has it at once.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace beepline::tools
