/*
 * Turns the course of one page's send into text for the user: status and problems go to standard
 * error, the dry run's listing and the JSON object to standard output. The calls build on each
 * other: Page stores the message as the user reads it, Checked the send context and the code
 * string, Planned the port and the schedule, and the later texts are put together from these
 * copies. While the send runs, the observer calls move m_stage on, and Waiting redraws it in place
 * with a countdown. m_statusShown remembers that such an unfinished line stands on the terminal,
 * so that it is erased before a lasting line is printed. Finished ends it with a last word from
 * the run's result and, with --json, the object.
 */
#include "tools/beepline_send/report.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "modem/dial_pauses.h"
#include "modem/modem_answers.h"
#include "resources/send_log_resources.h"
#include "resources/send_resources.h"
#include "send/page/end_signals.h"
#include "session/phone_book_entry.h"
#include "shared/sjis.h"
#include "shared/text.h"
#include "shared/utf8.h"
#include "tools/beepline_send/exit_status.h"

namespace beepline::tools {
namespace {

using Json = nlohmann::ordered_json;
using page::RunEnd;
using page::RunResult;
using page::StampedAnswer;
using page::StepTiming;

// Any carrier other than kNttDocomo reads as Tele Message; the object uses the short names "ntt"
// and "tele" instead.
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
  // The backslash is escaped too, as \x5c, so a literal backslash in the data cannot be taken for
  // the start of an escape.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // A plain char may be signed; without the cast a byte from 0x80 up could turn negative and
    // index kHex out of range. For 0x9B the two digits are kHex[9] and kHex[11], giving \x9b.
    const auto b = static_cast<unsigned char>(c);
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
  // One CR LF at the very end goes; any other CR or LF stays and shows as \x0d or \x0a.
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return Printable(line);
}

// A duration in milliseconds to the microsecond, as a JSON number.
double Milliseconds(std::chrono::nanoseconds d) {
  // Rounding to whole microseconds first keeps the number to three decimals: 1234567 ns becomes
  // 1235 us and then 1.235.
  return static_cast<double>(std::chrono::round<std::chrono::microseconds>(d).count()) / 1000;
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

// Falls back to kError when the run holds no failure or its answer carries no code, so the callers
// always have a code to put into words.
ResultCode FailureCode(const RunResult& result) {
  return result.failure ? result.failure->answer.code.value_or(ResultCode::kError)
                        : ResultCode::kError;
}

// The object's outcome of a send: "sent", "busy", "no-dialtone", ...
std::string OutcomeName(const RunResult& result) {
  switch (result.end) {
    case RunEnd::kSent:
      return "sent";
    case RunEnd::kPortHeld:
      return "port-held";
    case RunEnd::kPortFailed:
      return "port-unavailable";
    case RunEnd::kLineFailed:
      return "line-error";
    case RunEnd::kModemFailed: {
      std::string out(ResultWord(FailureCode(result)));
      // The modem's own word becomes the outcome, lower-cased and with blanks as hyphens: "NO
      // CARRIER" gives "no-carrier".
      for (char& c : out) c = c == ' ' ? '-' : ToLowerAscii(c);
      return out;
    }
    case RunEnd::kModemSilent:
      return "silent-modem";
    case RunEnd::kInterrupted:
      return "interrupted";
    case RunEnd::kNotRecorded:
      return "not-recorded";
    case RunEnd::kPossiblySent:
      return "possibly-sent";
    case RunEnd::kDialUnfinished:
      return "dial-unfinished";
    case RunEnd::kDialUnanswered:
      return "dial-unanswered";
  }
  // Every case above returns, so this is reached only by a value outside them.
  return "line-error";
}

// The schedule's steps with their planned moments and, once run, when they ran.
Json StepsJson(const std::vector<PlannedStep>& plan, const RunResult* result) {
  Json steps = Json::array();
  for (const PlannedStep& step : plan) {
    // Stays null in a dry run, and for a step the run never came to. Timings are matched by step
    // and not by position, so a run that ended early still puts its times beside the right steps.
    Json actual = nullptr;
    if (result) {
      for (const StepTiming& ran : result->steps) {
        if (ran.step == step.step) actual = Milliseconds(ran.actual);
      }
    }
    steps.push_back({{"step", StepName(step.step)},
                     {"planned_ms", step.at.count()},
                     {"actual_ms", std::move(actual)}});
  }
  return steps;
}

Json AnswersJson(const std::vector<StampedAnswer>& answers) {
  Json out = Json::array();
  for (const StampedAnswer& a : answers) {
    out.push_back({{"at_ms", Milliseconds(a.at)},
                   {"after", a.after},
                   {"kind", KindName(a.answer.kind)},
                   {"text", AsUtf8(a.answer.text)}});
  }
  return out;
}

// JSON null when the run has no failure. A failure without a step in after belongs to the reset,
// which is sent ahead of the scheduled steps.
Json FailureJson(const RunResult& result) {
  if (!result.failure) return nullptr;
  return {{"answer", ResultWord(*result.failure->answer.code)},
          {"after", result.failure->after ? StepName(*result.failure->after) : "reset"}};
}

std::string Plural(int n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// "4 s: 2 commas of 2 s"
std::string PausesText(const DialPauses& pauses) {
  // Seconds() gives the total and the two fields its parts, so the user sees which of them to
  // change.
  return std::to_string(pauses.Seconds()) + " s: " + Plural(pauses.commas, "comma") + " of " +
         std::to_string(pauses.commaSeconds) + " s";
}

// What the status says from the moment a step has run until the next one does; StepRan keeps it in
// m_stage for Waiting to redraw.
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

// Standard error is the stream tested because the status is written there; redirecting standard
// output leaves the updating line alone. With quiet m_terminal is false as well, which is what
// keeps Waiting silent.
Report::Report(bool quiet, bool json)
    : m_quiet(quiet), m_json(json), m_terminal(!quiet && ::isatty(STDERR_FILENO) == 1) {}

void Report::Tell(const std::string& text) {
  if (m_quiet) return;
  TellAlways(text);
}

void Report::TellAlways(const std::string& text) {
  // The status line has no line break of its own, so without this the message would be appended to
  // it.
  ClearStatus();
  std::fprintf(stderr, "beepline-send: %s\n", text.c_str());
}

// Fills m_send from the page as given, so that an object printed before the check already has
// number and carrier; Checked later replaces m_send as a whole. The UTF-8 texts are kept apart
// from it, because the object and the messages show what the user typed.
void Report::Page(const page::Page& page, std::string utf8Message,
                  std::optional<std::string> utf8Number) {
  m_send.PagerNumber = page.to.number;
  m_send.MessageText = page.message;
  m_send.Carrier = page.to.carrier;
  m_send.Numeric = page.numeric;
  m_send.NttGroup = page.to.group;
  m_send.TeleMode = page.to.mode;
  m_message = std::move(utf8Message);
  m_number = std::move(utf8Number);
}

void Report::RecipientNotFound(const std::string& name, const page::RecipientLookup& lookup) {
  const std::size_t exactMatches = lookup.exactMatches;
  const std::vector<std::string>& candidates = lookup.candidates;
  // Meant for no match or several: a count of 1 would be told as no entry. m_reason is stored
  // without the list of candidates, so the object carries the bare sentence.
  m_reason = exactMatches > 1
                 ? std::to_string(exactMatches) + " phone book entries are named \"" + name + "\""
                 : "no phone book entry is named \"" + name + "\"";
  Tell(m_reason + (candidates.empty() ? std::string(" (the phone book is empty)")
                   : exactMatches > 1 ? std::string(":")
                   : lookup.similar   ? std::string("; names that hold it:")
                                      : std::string("; the phone book has:")));
  // The rows below are printed directly and not through Tell, so they need their own check for
  // quiet.
  if (m_quiet) return;
  for (const std::string& entry : candidates) {
    const PhoneBookFields fields = SplitPhoneBookEntry(entry);
    std::fprintf(stderr, "  %s\t%s\t%s\n", sjis::ToUtf8(NameOf(fields.name)).c_str(),
                 sjis::ToUtf8(PagerNumberOf(fields.number)).c_str(),
                 sjis::ToUtf8(fields.typeCode).c_str());
  }
}

// rejectedAt is a byte offset in the CP932 text, while the user knows characters of the UTF-8
// message. The loop converts one character at a time and adds up the byte counts until the sum
// passes the offset.
void Report::Unsendable(std::size_t rejectedAt) {
  const SendContext& send = m_send;
  // When SplitUtf8 gives no value the list is empty, no character is found and detail stays empty,
  // so the general sentence is told alone.
  const std::vector<Utf8Char> chars = SplitUtf8(m_message).value_or(std::vector<Utf8Char>{});
  // The character whose CP932 bytes hold the rejected byte, and its place.
  std::size_t bytes = 0;
  std::size_t index = chars.size();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bytes += sjis::FromUtf8(m_message.substr(chars[i].offset, chars[i].length)).size();
    // bytes is the end of character i, so the first end beyond rejectedAt marks the character. For
    // a one-byte character followed by a two-byte one and rejectedAt 2, the ends are 1 and 3:
    // index becomes 1, told as character 2.
    if (rejectedAt < bytes) {
      index = i;
      break;
    }
  }
  std::string detail;
  if (index < chars.size()) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(chars[index].code));
    // A control character would break up the line, so it is shown escaped, a line feed as \x0a.
    // Taking one byte is enough, since UTF-8 codes below 0x80 are a single byte long.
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

// Expects message in UTF-8; Checked converts it before the call.
void Report::OverLimit(const std::string& message) {
  const SendContext& send = m_send;
  m_reason =
      OneLine(message) + " " + std::string(CarrierName(send.Carrier)) + " pagers show at most " +
      std::to_string(send.Carrier == Carrier::kNttDocomo ? kNttCountLimit : kTeleCountLimit) +
      " characters";
  Tell(m_reason);
}

void Report::LogFailed(const std::filesystem::path& path, LogProblem problem) {
  const std::string_view text = problem == LogProblem::kCannotOpen ? res::kStrLogCannotOpen
                                : problem == LogProblem::kTooLarge ? res::kStrLogTooLarge
                                                                   : res::kStrLogNotWritten;
  Tell(path.string() + ": " + OneLine(text));
}

// Prints from m_message, m_code and m_plan, so Page, Checked and Planned must have come first. The
// listing ignores quiet, being what the user asked for, while the warning goes through Tell to
// standard error and stays out of the listing.
void Report::DryRun(const AppSettings& settings, const SendContext& send,
                    const std::string& logPath) {
  std::string out;
  out += "number   " + send.PagerNumber + "\n";
  out += "carrier  " + std::string(CarrierName(send.Carrier));
  out += send.Carrier == Carrier::kNttDocomo
             ? ", group " + std::to_string(static_cast<int>(send.NttGroup))
             : ", display mode " + std::to_string(static_cast<int>(send.TeleMode));
  out += send.Numeric ? ", numeric\n" : "\n";
  out += "message  " + m_message + "\n";
  out += "code     " + m_code + "\n";
  out += "port     " + m_plan.comName + " " + m_plan.device + "\n";
  out += "log      " + logPath + "\n";
  out += "schedule\n";
  // Holds just the two fixed-width columns; the command lines, whose length depends on the
  // settings and the message, are appended as strings and cannot be cut off by it. The "open" row
  // is padded to 9 characters, the same as a time such as "    7.5 s", so the columns line up.
  char row[64];
  std::snprintf(row, sizeof row, "  %7s  %-8s", "open", "reset");
  out += std::string(row) + Shown(CommLine::kResetLine) + " (then up to " +
         std::to_string(page::kResetAnswerWait.count() / 1000) + " s for the modem's answer)\n";
  for (const PlannedStep& step : m_plan.steps) {
    std::string line;
    switch (step.step) {
      case SendStep::kPrefix:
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
    std::snprintf(row, sizeof row, "  %5.1f s  %-8s", static_cast<double>(step.at.count()) / 1000,
                  std::string(StepName(step.step)).c_str());
    out += std::string(row) + line + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (PausesOutlastAlert(settings, send.PagerNumber, send.Carrier)) {
    // Chooses which settings key the warning names, as the two carriers have separate alert waits.
    const bool tele = IsTeleMessage(send.Carrier);
    Tell("warning: the dial's pauses (" + PausesText(m_plan.pauses) +
         ") are not shorter than the " + std::string(CarrierName(send.Carrier)) + " alert wait (" +
         (tele ? "AlertTime2=" : "AlertTime=") + std::to_string(m_plan.alertSeconds) +
         " s): the dial would not have finished when the codes are due, and a modem that "
         "answers ends the send there");
  }
  // Without a run result the steps keep their planned times with actual_ms null, and the keys
  // about answers, failure and log are left out.
  if (m_json) PrintJson("dry-run", 0, nullptr, false, logPath);
}

void Report::Outcome(std::string outcome, int exitStatus) {
  if (m_json) PrintJson(outcome, exitStatus, nullptr, false, "");
}

// Lets an attempt to open the port be repeated without a line for each failure. If "a" and then
// "b" are kept, turning it off tells "b" alone, and nothing if the port was opened meanwhile. Each
// call empties the store, so calling it again with true drops what was kept.
void Report::HoldLineDetails(bool hold) {
  if (!hold && m_holding && !m_opened && !m_held.empty()) {
    m_holding = false;
    Tell(m_held);
  }
  m_holding = hold;
  m_held.clear();
}

void Report::ReportLineDetail(const std::string& text) {
  // Once the port is open, details are told at once even while holding is still on: they then
  // concern the running send and not an attempt to open.
  if (m_holding && !m_opened) {
    m_held = text;
    return;
  }
  Tell(text);
}

void Report::Opened() {
  // Nothing in the class sets this back, so a Report serves one send. It also decides whether an
  // interrupted send is told as hung up or as nothing sent.
  m_opened = true;
  Stage(m_plan.comName + " (" + m_plan.device + ") open, the modem reset");
}

void Report::ResetAnswered(bool talks) {
  Stage(talks ? std::string("the modem answers: its answers are listened to")
              : std::string("no answer from the modem to its reset"));
}

// m_stage follows every step, but hanging up prints no stage of its own, as the last word comes
// after it. For the code step the stage line shows the code string itself, and the next Waiting on
// a terminal replaces it with the plainer m_stage.
void Report::StepRan(SendStep step) {
  m_stage = StageAfter(step, m_send);
  if (step == SendStep::kCode) {
    Stage("sending the codes " + m_code);
  } else if (step != SendStep::kHangUp) {
    Stage(m_stage);
  }
}

void Report::Waiting(std::optional<SendStep> next, page::Clock::duration left) {
  if (!m_terminal) return;
  // Rounded up, so the countdown does not reach 0 while a millisecond or more is left: 1 ms gives
  // (1 + 999) / 1000 = 1, and 1001 ms gives 2.
  const long long seconds =
      (std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 999) / 1000;
  std::string text = m_stage;
  if (next) {
    text += "  (";
    text += next == SendStep::kPrefix ? std::string("start") : std::string(StepName(*next));
    text += " in " + std::to_string(seconds) + " s)";
  }
  // Returns to the first column and erases to the end of the line, so a shorter text leaves no
  // tail of a longer one. Having no line break, it must be followed by m_statusShown = true, or
  // the next message would run on from it.
  std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
  std::fflush(stderr);
  m_statusShown = true;
}

// Leaves m_stage alone: the text is shown now, and what Waiting draws next comes from m_stage.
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
  // Makes the call harmless when no status stands, so nothing is written to a redirected standard
  // error, where Stage and Waiting never set the flag.
  if (!m_statusShown) return;
  std::fprintf(stderr, "\r\x1b[K");
  m_statusShown = false;
}

// Takes over the checked context and code even for a refused page, since the object prints them in
// either case. A refusal is told here and its text kept in m_reason; the object itself waits for
// Finished.
void Report::Checked(const page::PageCheck& check) {
  m_send = check.send;
  m_code = check.send.CodeString;
  switch (check.refusal) {
    case page::Refusal::kNone:
      break;
    case page::Refusal::kNotDialable:
      // Quotes the number as the user gave it when it was converted, because the converted form
      // might not be recognised.
      m_reason = "'" + m_number.value_or(check.send.PagerNumber) +
                 "' is no pager number: only digits, '*', '#', ',' and '-' are dialled";
      Tell(m_reason);
      break;
    case page::Refusal::kNumberTooLong:
      // Quotes only the beginning, so that a very long input does not fill the terminal; the size
      // that follows is that of the whole number.
      m_reason = "'" + check.send.PagerNumber.substr(0, page::kMaxNumberLength) + "...' (" +
                 std::to_string(check.send.PagerNumber.size()) +
                 " characters) is too long for a pager number: at most " +
                 std::to_string(page::kMaxNumberLength) + " characters";
      Tell(m_reason);
      break;
    case page::Refusal::kUnsendable:
      Unsendable(check.rejectedAt);
      break;
    case page::Refusal::kOverLimit:
      OverLimit(sjis::ToUtf8(check.overLimitMessage));
      break;
  }
}

// Kept as a copy because the stages, the last word and the object read it after this call has
// returned.
void Report::Planned(const page::PagePlan& plan) { m_plan = plan; }

void Report::Finished(const page::PageResult& result) {
  // Checked has already told the reason, so just the object is left to print, and the run's fields
  // are not looked at.
  if (result.check.Refused()) {
    Outcome("refused", kExitRefused);
    return;
  }
  Finish(result.run, result.logged, result.logPath.string(), result.endSignal);
}

void Report::Finish(const RunResult& result, bool logged, const std::string& logPath,
                    int endSignal) {
  // Built first because it decides between Tell and TellAlways. The object comes last, after the
  // status is cleared, so on a terminal it does not land on the status line.
  const std::string lastWord = LastWord(result, logged, logPath, endSignal);
  // A page that went out without its log line is said even with --quiet:
  // exit 0 is right (sending it again would page twice), and this line is
  // all that tells of the missing record.
  if (result.end == RunEnd::kSent && !logged) {
    TellAlways(lastWord);
  } else if (!lastWord.empty()) {
    Tell(lastWord);
  }
  // Needed when the last word is empty, as for a port that is held: no Tell has then erased the
  // status.
  ClearStatus();
  if (m_json) PrintJson(OutcomeName(result), ExitOf(result.end), &result, logged, logPath);
}

// Changes no state; in particular it does not set m_reason, so in the object a failed run is
// described by outcome and failure and not by this sentence.
std::string Report::LastWord(const RunResult& result, bool logged, const std::string& logPath,
                             int endSignal) const {
  switch (result.end) {
    case RunEnd::kSent:
      return logged ? "sent to " + m_send.PagerNumber + " (" +
                          std::string(CarrierName(m_send.Carrier)) + "), logged in " + logPath
                    : "sent to " + m_send.PagerNumber + ", but the send log " + logPath +
                          " could not be written";
    case RunEnd::kPortHeld:
    case RunEnd::kPortFailed:
      return {};  // the line has said why
    case RunEnd::kLineFailed:
      return "the line to the modem failed during the send; nothing logged";
    case RunEnd::kModemFailed: {
      const std::string after = result.failure && result.failure->after
                                    ? std::string(StepName(*result.failure->after)) + " command"
                                    : std::string("reset");
      return "the modem answered " + std::string(ResultWord(FailureCode(result))) + " after the " +
             after + ": hung up, nothing logged";
    }
    case RunEnd::kModemSilent:
      // Tells two silences apart: a modem that answered the reset and fell silent after the prefix
      // command points to the prefix itself, while one that never answered points to the modem or
      // the port.
      if (result.resetAnswered) {
        return "the modem of " + m_plan.comName + " (" + m_plan.device +
               ") answered its reset but not to the prefix command " +
               sjis::ToUtf8(m_plan.prefixCommand) +
               " (a prefix such as ATQ1 silences it), so a busy line could not be told from "
               "a page that went out: nothing dialled (--no-answers sends on the timers alone)";
      }
      return "no result code from the modem of " + m_plan.comName + " (" + m_plan.device +
             ") to its reset, so a busy line could not be told from a page that went out: "
             "nothing dialled (--no-answers sends on the timers alone)";
    case RunEnd::kPossiblySent: {
      // The order matters: an answer that reports failure is named first, then silence while the
      // modem was listened to, and what remains is a line that failed. In all three the codes are
      // already out, so the text warns before a second send.
      const std::string why =
          result.failure ? "the modem answered " + std::string(ResultWord(FailureCode(result))) +
                               " after the code command"
          : result.listened ? std::string("the modem gave no result code to the code command")
                            : std::string("the line failed after the code command");
      return "the codes went out to " + m_send.PagerNumber + ", but " + why +
             ": the page is possibly sent, nothing logged (see whether it arrived before "
             "sending it again)";
    }
    case RunEnd::kDialUnfinished:
      return "the dial to " + m_send.PagerNumber +
             " had not finished when the codes were due: its pauses (" + PausesText(m_plan.pauses) +
             ") are not shorter than the alert wait (" + std::to_string(m_plan.alertSeconds) +
             " s): hung up, nothing logged (a longer alert wait or fewer commas let it finish)";
    case RunEnd::kDialUnanswered:
      return "no result code to the dial command by the time the codes were due: hung up, "
             "nothing logged";
    case RunEnd::kNotRecorded:
      return "the queue could not record how far the call got: hung up, nothing logged";
    case RunEnd::kInterrupted: {
      // An empty name leaves out the "by ..." part, so the sentence still reads whole when the
      // signal has no name.
      const std::string_view signal = page::EndSignalName(endSignal);
      return "interrupted" + (signal.empty() ? std::string() : " by " + std::string(signal)) +
             (m_opened ? ": hung up, nothing logged" : ": nothing sent");
    }
  }
  return {};
}

// The ordered JSON type keeps the keys in the order they are assigned here, so moving a line
// changes the output. job and reason appear only when set, and a null result leaves out the keys
// that describe a run.
void Report::PrintJson(const std::string& outcome, int exitStatus, const RunResult* result,
                       bool logged, const std::string& logPath) {
  Json object = {{"outcome", outcome}, {"exit", exitStatus}};
  if (!m_job.empty()) object["job"] = m_job;
  if (!m_reason.empty()) object["reason"] = AsUtf8(m_reason);
  // m_number is UTF-8 already and is preferred as the user's own form; otherwise the number in the
  // send context is converted.
  object["number"] = m_number ? *m_number : AsUtf8(m_send.PagerNumber);
  object["carrier"] = m_send.Carrier == Carrier::kNttDocomo ? "ntt" : "tele";
  object["numeric"] = m_send.Numeric != 0;
  object["message"] = AsUtf8(m_message);
  object["code"] = AsUtf8(m_code);
  object["port"] = m_plan.comName;
  object["device"] = AsUtf8(m_plan.device);
  object["steps"] = StepsJson(m_plan.steps, result);
  if (result) {
    object["listened"] = result->listened;
    object["answers"] = AnswersJson(result->answers);
    object["failure"] = FailureJson(*result);
    object["logged"] = logged;
    // The path is given only when the line was written, so a reader can take log as the place of
    // an existing record.
    if (logged) object["log"] = AsUtf8(logPath);
  }
  // Every text went through AsUtf8; the replacing handler only makes sure
  // that nothing can throw.
  const std::string out = object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // dump without indentation escapes line breaks inside texts, so the object is one line and can
  // be read line by line; the flush sends it out before the caller goes on.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace beepline::tools
