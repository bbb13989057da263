/*
 * Turns the bytes of one SNPP connection into replies and, at SEND, into page jobs, with no socket
 * or storage code of its own. Receive gathers bytes, Process cuts them into lines, and Line hands
 * each to Command or, inside DATA, to DataLine; replies collect in m_out. Commands fill the
 * transaction fields until Send turns them into one job per pager and sets m_storing. From then on
 * no line is read: the owner must take the jobs, report back through Stored and call Continue to
 * have the waiting lines answered. Once m_closing is set, further input is ignored.
 */
#include "gateway/snpp_session.h"

#include <algorithm>
#include <ctime>

#include "gateway/log.h"
#include "shared/text.h"
#include "shared/utf8.h"

namespace beepline::gateway {
namespace {

using queue::TimeMs;

// Indexed by the service level, 0 to 11, so the order matters: level 3 waits 15 minutes, level 7 a
// day. ServiceLevelMinutes keeps the index in range.
constexpr int kLevelMinutes[] = {5, 5, 5, 15, 60, 240, 720, 1440, 60, 60, 60, 60};

// Only the first four characters count, so "message", "Mess" and "MESS" are one command. Just
// ASCII letters change, whatever the locale.
std::string Upper4(std::string_view word) {
  std::string name(word.substr(0, 4));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Empty text is not a number here, which lets callers go on to Digits without a check of their own
// for it.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks nothing: the caller must have made sure that at + count lies within text and that all of
// it is digits. Digits("0930", 2, 2) is 30.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
  return value;
}

// The first word of text and the rest, blanks trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  // Both parts are views, so the text passed in must outlive them. Without a blank the rest is
  // empty.
  text = TrimBlanks(text);
  const std::size_t blank = text.find_first_of(" \t");
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), TrimBlanks(text.substr(blank + 1))};
}

// The line as it may be logged: a password or PIN after LOGI USER or PAGE
// ID is left out.
std::string Loggable(std::string_view line) {
  const auto [word, rest] = SplitWord(line);
  const std::string name = Upper4(word);
  // Matches on four letters, as Command does, so the long form "login ann pw" is masked too and is
  // logged as "login ann ***".
  if ((name == "LOGI" || name == "PAGE") && !rest.empty()) {
    const auto [first, secret] = SplitWord(rest);
    if (!secret.empty()) return EscapeForLog(std::string(word) + " " + std::string(first) + " ***");
  }
  return EscapeForLog(line);
}

}  // namespace

int ServiceLevelMinutes(int level) {
  // A level outside the table gets the queue's default expiry instead of reading past the array.
  return level >= 0 && level <= 11 ? kLevelMinutes[level] : queue::kDefaultExpireMinutes;
}

std::optional<TimeMs> ParseHoldTime(std::string_view argument) {
  const auto [stamp, rest] = SplitWord(argument);
  // Twelve digits carry seconds, ten do not. The digit and length checks come first because Digits
  // below relies on both.
  if (!AllDigits(stamp) || (stamp.size() != 12 && stamp.size() != 10)) return std::nullopt;
  std::tm tm{};
  // tm_year counts from 1900: "25" gives 125, which is 2025.
  tm.tm_year = 100 + Digits(stamp, 0, 2);  // 20YY
  tm.tm_mon = Digits(stamp, 2, 2) - 1;
  tm.tm_mday = Digits(stamp, 4, 2);
  tm.tm_hour = Digits(stamp, 6, 2);
  tm.tm_min = Digits(stamp, 8, 2);
  tm.tm_sec = stamp.size() == 12 ? Digits(stamp, 10, 2) : 0;
  // The day has no upper bound here, as that depends on the month; the comparison after the
  // conversion catches it.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return std::nullopt;
  }
  // timegm and mktime normalise tm in place, so 31 February turns into a day in March. This copy
  // keeps what the peer wrote, to compare with afterwards.
  const std::tm given = tm;
  std::optional<int> offsetMinutes;
  if (!rest.empty()) {
    if (rest.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    const char sign = rest.front();
    if (sign != '+' && sign != '-') return std::nullopt;
    std::string digits;
    std::string_view body = rest.substr(1);
    if (body.size() == 5 && body[2] == ':') {
      digits = std::string(body.substr(0, 2)) + std::string(body.substr(3));
    } else {
      digits = std::string(body);
    }
    // One or two digits are hours, four are hours and minutes; three could be split either way and
    // are refused. A sign with nothing after it fails AllDigits.
    if (!AllDigits(digits) || digits.size() > 4 || digits.size() == 3) return std::nullopt;
    const int hours = digits.size() <= 2 ? Digits(digits, 0, digits.size()) : Digits(digits, 0, 2);
    const int minutes = digits.size() == 4 ? Digits(digits, 2, 2) : 0;
    if (hours > 14 || minutes > 59) return std::nullopt;
    // "-0530" gives -(5 * 60 + 30) = -330, "+9" gives 540.
    offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  std::time_t seconds = 0;
  if (offsetMinutes) {
    // The fields are read as if they were UTC, then the offset is taken off: 12:00 at +0900 is
    // 03:00 UTC, and 12:00 at -0530 is 17:30 UTC.
    seconds = timegm(&tm);
    seconds -= static_cast<std::time_t>(*offsetMinutes) * 60;
  } else {
    // -1 lets mktime work out whether daylight saving applies on that date; the zeroed field would
    // claim that it does not.
    tm.tm_isdst = -1;
    seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  }
  // A day past the month's end (310231...) is no date.
  if (tm.tm_mday != given.tm_mday || tm.tm_mon != given.tm_mon) return std::nullopt;
  return static_cast<TimeMs>(seconds) * 1000;
}

// Settings, secrets, intake and metrics are kept as references and must outlive the session; only
// the peer is its own copy.
SnppSession::SnppSession(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
                         Metrics& metrics, SnppPeer peer)
    : m_settings(settings),
      m_secrets(secrets),
      m_intake(intake),
      m_metrics(metrics),
      m_peer(std::move(peer)) {}

void SnppSession::Start() { Reply(220, "beepline-gateway SNPP (RFC 1861 level 2) ready"); }

void SnppSession::Receive(std::string_view bytes) {
  // After a closing reply nothing more is answered. While a SEND is being stored, though, bytes
  // are still appended and wait in m_in.
  if (m_closing) return;
  m_in.append(bytes);
  Process();
}

// start marks how much of m_in is used up; the erase at the end removes it in one go. The loop
// condition is checked before each line, so commands sent right behind a SEND or QUIT are not run
// with it.
void SnppSession::Process() {
  const std::size_t max = m_settings.limits.snppLineMax;
  std::size_t start = 0;
  while (!m_closing && !m_storing) {
    const std::size_t end = m_in.find('\n', start);
    if (end == std::string::npos) {
      if (m_discarding) {
        start = m_in.size();
      } else if (m_in.size() - start > max) {
        // A line over the limit: answered now, the rest of it dropped as it
        // comes.
        m_discarding = true;
        start = m_in.size();
        // Counted once, here: when the end of this line arrives later, the discarding branch below
        // neither counts nor answers it.
        ++m_lines;
        if (m_inData) {
          m_dataTooLong = true;
        } else {
          Bad(500, "line too long (at most " + std::to_string(max) + " bytes)", {});
        }
      }
      break;
    }
    std::string_view line(m_in.data() + start, end - start);
    start = end + 1;
    // This is the tail of a line already dealt with; the next one is read normally again.
    if (m_discarding) {
      m_discarding = false;
      continue;
    }
    // Lines may end in CRLF or a bare LF. The CR goes before the length check, so it does not
    // count towards the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > max) {
      ++m_lines;
      // Inside DATA nothing is answered before the closing ".", so the fault is only remembered,
      // and it does not count as a bad command.
      if (m_inData) {
        m_dataTooLong = true;
      } else {
        Bad(500, "line too long (at most " + std::to_string(max) + " bytes)", {});
      }
      continue;
    }
    ++m_lines;
    Line(std::string(line));
  }
  // What stays is an unfinished line, or whole lines held back by a pending SEND.
  m_in.erase(0, start);
}

void SnppSession::Line(std::string_view line) {
  // Inside DATA every line is message text, even one that reads "QUIT".
  if (m_inData) {
    DataLine(line);
  } else {
    Command(line);
  }
}

void SnppSession::Reply(int code, std::string_view text, std::string_view line) {
  // Peer text in a reply is escaped: it never breaks the reply's line.
  m_out += std::to_string(code) + " " + EscapeForLog(text) + "\r\n";
  // Refusals are logged as well as sent. The peer's line is quoted only when the caller passes it,
  // and then through Loggable.
  if (code >= 400) {
    LogLine("snpp " + m_peer.address + ": " + std::to_string(code) + " " + EscapeForLog(text) +
            (line.empty() ? std::string() : " (to \"" + Loggable(line) + "\")"));
  }
}

void SnppSession::Bad(int code, std::string_view text, std::string_view line) {
  // The count runs for the whole session and is never reset. With a limit of 3, the fourth bad
  // command gets 421 in place of its own reply and closes the session.
  if (++m_badCommands > m_settings.limits.snppBadCommands) {
    Reply(421, "too many bad commands, closing", line);
    m_closing = true;
    return;
  }
  Reply(code, text, line);
}

void SnppSession::Shutdown(std::string_view why) {
  // A session that is closing has had its last reply; a second 421 would follow it.
  if (m_closing) return;
  Reply(421, why);
  m_closing = true;
  ResetTransaction();
}

// Sends the refusal itself, so a caller only has to stop. Only PAGE asks: a peer that never passes
// here names no pager, and Send refuses a transaction without one.
bool SnppSession::MayPage(std::string_view line) {
  if (m_peer.loopback || m_user || m_settings.anonymousBeyondLoopback) return true;
  Reply(550, "log in first (LOGI USER PASSWORD)", line);
  m_metrics.AuthFailure();
  return false;
}

bool SnppSession::TextOk(std::string_view text, std::string_view what, std::string_view line) {
  // Utf8ErrorAt gives the text's size when there is no error, otherwise the offset of the bad
  // byte, which the reply counts from 1.
  const std::size_t bad = Utf8ErrorAt(text);
  if (bad != text.size()) {
    Reply(550, std::string(what) + " is not UTF-8 (byte " + std::to_string(bad + 1) + ")", line);
    m_metrics.Refused("not-utf8");
    return false;
  }
  return true;
}

// Leaves the login and the session's counters alone, so a peer can send several pages after one
// LOGI. m_storing is not touched either: Send sets it and Stored clears it.
void SnppSession::ResetTransaction() {
  m_pagers.clear();
  m_message.reset();
  m_hold.reset();
  m_level.reset();
  m_caller.clear();
  m_subject.clear();
  m_inData = false;
  m_dataTooLong = false;
  m_data.clear();
  m_jobs.clear();
  m_jobsTaken = false;
}

void SnppSession::Command(std::string_view line) {
  const auto [word, argument] = SplitWord(line);
  // A word of fewer than four letters, or an empty line, gets no name and ends in the 500 branch,
  // where it counts as a bad command.
  const std::string name = word.size() >= 4 ? Upper4(word) : std::string();
  if (name == "QUIT") {
    Reply(221, "goodbye");
    m_closing = true;
    ResetTransaction();
  } else if (name == "HELP") {
    Help();
  } else if (name == "RESE") {
    ResetTransaction();
    Reply(250, "reset: the transaction is dropped");
  } else if (name == "LOGI") {
    Login(argument, line);
  } else if (name == "PAGE") {
    const auto [pager, pin] = SplitWord(argument);
    (void)pin;  // a PIN is no secret of ours: the users file is
    // The order of the checks decides the reply: a peer that has yet to log in is told so before
    // the pager is looked up. The branch with an empty body is right as it stands, since MayPage
    // and TextOk have already replied.
    if (pager.empty()) {
      Reply(550, "PAGE needs a pager id", line);
    } else if (!MayPage(line) || !TextOk(pager, "the pager id", line)) {
    } else if (std::find(m_pagers.begin(), m_pagers.end(), pager) != m_pagers.end()) {
      // Not an error, and it takes no place under the recipient limit. Only the same spelling is
      // caught here; Send catches two names for one pager.
      Reply(250, "pager already named");
    } else if (static_cast<int>(m_pagers.size()) >= m_settings.limits.maxRecipients) {
      Reply(552,
            "too many pagers (at most " + std::to_string(m_settings.limits.maxRecipients) +
                " in one page)",
            line);
      m_metrics.Refused("too-many-recipients");
    } else if (!m_intake.KnowsPager(std::string(pager))) {
      Reply(550, "unknown pager \"" + std::string(pager) + "\"", line);
      m_metrics.Refused("unknown-pager");
    } else {
      m_pagers.emplace_back(pager);
      Reply(250, "pager ok");
    }
  } else if (name == "MESS") {
    // A transaction has one message, by MESS or DATA. One that was refused leaves m_message unset,
    // so the peer may try again without RESE.
    if (m_message) {
      Reply(503, "the message is given already (RESE to start again)", line);
    } else if (argument.empty()) {
      Reply(550, "MESS needs a text", line);
    } else {
      SetMessage(std::string(argument), line);
    }
  } else if (name == "DATA") {
    if (m_message) {
      Reply(503, "the message is given already (RESE to start again)", line);
    } else {
      m_inData = true;
      m_dataTooLong = false;
      m_data.clear();
      Reply(354, "send the message; end it with a line of a single \".\"");
    }
  } else if (name == "SEND") {
    Send(line);
  } else if (name == "HOLD") {
    if (const std::optional<TimeMs> when = ParseHoldTime(argument)) {
      // A later HOLD replaces an earlier one, while a malformed one leaves it in place; LEVE works
      // the same way.
      m_hold = when;
      Reply(250, "held until then");
    } else {
      Reply(550, "HOLD needs YYMMDDHHMMSS with an optional GMT offset such as +0900", line);
    }
  } else if (name == "LEVE") {
    const std::optional<int> level = ParseDecimal(argument);
    if (!level || *level < 0 || *level > 11) {
      Reply(550, "LEVE needs a service level from 0 to 11", line);
    } else {
      m_level = level;
      Reply(250,
            "expires " + std::to_string(ServiceLevelMinutes(*level)) + " minutes after it is due");
    }
  } else if (name == "ALER" || name == "COVE") {
    Reply(250, "accepted (it has no effect on these pagers)");
  } else if (name == "CALL" || name == "SUBJ") {
    if (argument.empty()) {
      Reply(550, name + " needs a text", line);
    } else if (TextOk(argument, "the text", line)) {
      (name == "CALL" ? m_caller : m_subject) = std::string(argument);
      Reply(250, name == "CALL" ? "caller id ok" : "subject ok");
    }
  } else {
    Bad(500, "command not understood", line);
  }
}

// The common end of MESS and DATA, which makes both obey the same checks and replies. The limit is
// in bytes, not characters.
void SnppSession::SetMessage(std::string text, std::string_view line) {
  if (!TextOk(text, "the message", line)) return;
  if (text.size() > m_settings.limits.snppMessageMax) {
    Reply(550,
          "the message is too long (at most " + std::to_string(m_settings.limits.snppMessageMax) +
              " bytes)",
          line);
    m_metrics.Refused("message");
    return;
  }
  m_message = std::move(text);
  Reply(250, "message ok");
}

void SnppSession::DataLine(std::string_view line) {
  // Compared before the extra dot is removed: a sent ".." is the text ".", not the end.
  if (line == ".") {
    m_inData = false;
    // The one reply for all that went wrong with the lengths. Pagers and the other settings stay,
    // so a shorter message can follow at once.
    if (m_dataTooLong) {
      m_data.clear();
      Reply(550,
            "the message is too long (at most " + std::to_string(m_settings.limits.snppMessageMax) +
                " bytes, lines of at most " + std::to_string(m_settings.limits.snppLineMax) + ")");
      m_metrics.Refused("message");
      return;
    }
    // Blank lines before any text add nothing, so a DATA of blank lines alone is empty too. A
    // later one does leave its blank: "a", "", "b" becomes "a  b".
    if (m_data.empty()) {
      Reply(550, "the message is empty");
      return;
    }
    SetMessage(std::move(m_data), {});
    // A moved-from string has no specified content, hence the explicit clear.
    m_data.clear();
    return;
  }
  // Dot-stuffed: a line that starts with "." came with one more.
  if (!line.empty() && line.front() == '.') line.remove_prefix(1);
  if (m_dataTooLong) return;
  // A pager shows one line: the lines are joined with a blank.
  if (!m_data.empty()) m_data += ' ';
  m_data.append(line);
  // The joining blanks count as well. Dropping the text at once bounds the buffer at the limit
  // plus one line, however much the peer goes on sending.
  if (m_data.size() > m_settings.limits.snppMessageMax) {
    m_dataTooLong = true;
    m_data.clear();
  }
}

// Replies only when it refuses; on success the peer hears nothing until Stored. An incomplete
// transaction is kept so that the peer can add what is missing.
void SnppSession::Send(std::string_view line) {
  if (m_pagers.empty() || !m_message) {
    Reply(503, m_pagers.empty() ? "SEND needs a PAGE first" : "SEND needs a MESS or DATA first",
          line);
    return;
  }
  std::string text;
  // Caller first, then subject, whatever order they came in: CALL Ann, SUBJ Disk and MESS full
  // give "Ann Disk full".
  for (const std::string* part : {&m_caller, &m_subject}) {
    if (!part->empty()) text += *part + " ";
  }
  text += *m_message;
  std::vector<queue::Job> jobs;
  for (const std::string& pager : m_pagers) {
    PageRequest request;
    request.pager = pager;
    request.text = text;
    request.notBefore = m_hold;
    // Without LEVE the request keeps its own default expiry.
    if (m_level) {
      request.expiresAfterMs = TimeMs{ServiceLevelMinutes(*m_level)} * queue::kMsPerMinute;
    }
    request.origin =
        "snpp " + (m_user ? EscapeForLog(*m_user) + "@" : std::string()) + m_peer.address;
    m_metrics.Received();
    queue::Job job;
    std::string reason;
    const IntakeStatus status = m_intake.Prepare(request, job, reason);
    // One refused pager ends the whole SEND. The jobs prepared before it exist only in the local
    // vector and go with it, which is what makes "nothing is queued" true.
    if (status != IntakeStatus::kQueued) {
      m_metrics.Refused(status == IntakeStatus::kUnknownPager ? "unknown-pager" : "message");
      Reply(550, "pager \"" + pager + "\": " + reason + "; nothing is queued", line);
      ResetTransaction();
      return;
    }
    // One pager named twice (by its name and its alias, say) is paged once.
    const bool again = std::any_of(jobs.begin(), jobs.end(), [&](const queue::Job& earlier) {
      return earlier.number == job.number && earlier.carrier == job.carrier;
    });
    if (!again) jobs.push_back(std::move(job));
  }
  // These three together make StorePending true, and m_storing also stops the loop in Process.
  m_jobs = std::move(jobs);
  m_jobsTaken = false;
  m_storing = true;
}

std::vector<queue::Job> SnppSession::TakeJobs() {
  // Makes StorePending false, so the jobs are handed out once. The session still counts as storing
  // until Stored is called.
  m_jobsTaken = true;
  return std::move(m_jobs);
}

void SnppSession::Stored(IntakeStatus status, const std::vector<queue::Job>& jobs,
                         const std::string& reason) {
  // Lets Process read lines again, but does not start it: those already waiting need Continue.
  m_storing = false;
  // A duplicate is a success to the peer and gets the same 250 with the ids of the jobs passed in.
  if (status == IntakeStatus::kQueued || status == IntakeStatus::kDuplicate) {
    std::string ids;
    for (const queue::Job& job : jobs) ids += " " + job.id;
    m_metrics.Queued(static_cast<int>(jobs.size()));
    Reply(250, "queued" + ids);
    LogLine("snpp " + m_peer.address + ": queued" + ids);
  } else {
    m_metrics.Refused("store");
    Reply(554, "the queue could not take the pages, none is queued: " + reason);
  }
  // Dropped after a failure too: the peer has to give the whole page again.
  ResetTransaction();
}

void SnppSession::Login(std::string_view argument, std::string_view line) {
  const auto [user, password] = SplitWord(argument);
  if (user.empty()) {
    Reply(550, "LOGI needs a user and a password", line);
    return;
  }
  // With no users there is nothing to check against, so this counts neither as a failed login nor
  // in the metrics.
  if (!m_secrets.HasUsers()) {
    Reply(550,
          "no users are set up here" + std::string(m_peer.loopback ? ": page without LOGI" : ""),
          line);
    return;
  }
  if (m_secrets.CheckUser(user, password)) {
    m_user = std::string(user);
    Reply(250, "logged in");
    return;
  }
  m_metrics.AuthFailure();
  // A failed attempt also ends an earlier login in this session.
  m_user.reset();
  // With a limit of 3 the third failure closes the session, unlike the bad command limit, which
  // must be exceeded. A successful login does not reset the count.
  if (++m_failedLogins >= m_settings.limits.snppFailedLogins) {
    Reply(421, "too many failed logins, closing", line);
    m_closing = true;
    ResetTransaction();
    return;
  }
  Reply(550, "login refused", line);
}

void SnppSession::Help() {
  static constexpr const char* kLines[] = {
      "beepline-gateway queues pages for the pagers of its phone book.",
      "LOGI user password    log in (needed beyond loopback)",
      "PAGE pagerid          a pager: a phone book name or number, or an alias",
      "MESS text             the message (UTF-8)",
      "DATA                  the message on the lines that follow, ended by \".\"",
      "HOLD YYMMDDHHMMSS [+/-GMT offset]  not before then (local time without offset)",
      "LEVE 0-11             the service level: how long the page may wait",
      "CALL text, SUBJ text  put before the message",
      "ALER, COVE            accepted and ignored",
      "RESE                  drop the transaction",
      "SEND                  queue the page (250 names the jobs once they are stored)",
      "QUIT                  end the session",
  };
  // Each line of help carries 214; the 250 after them tells the peer that the list is complete.
  for (const char* text : kLines) m_out += std::string("214 ") + text + "\r\n";
  Reply(250, "end of help");
}

}  // namespace beepline::gateway
