/*
 * Turns a job into the text of its job file and back, and works out what follows from its journal:
 * the attempts that count, the end of the window, the last outcome. FormatJob writes one escaped
 * line per field, then the attempts, then the end line. ParseJob goes back in two passes:
 * SplitJobText checks the frame, undoes the escapes and gathers fields and attempts, then a
 * FieldReader converts the fields and remembers any failure, so that the verdict falls once, at
 * the end. States, outcomes and stages pass through the same tables in both directions, so that
 * writer and reader agree.
 */
#include "queue/job.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>

namespace beepline::queue {
namespace {

constexpr std::string_view kFormatKey = "beepline-queue-job";
// FormatJob writes this version, and SplitJobText accepts it and the first one. A new version must
// be added to that check, or its files are refused as foreign.
constexpr std::string_view kFormatVersion = "2";
// The first format, still read: jobs queued before format 2 stay sendable.
constexpr std::string_view kFirstFormatVersion = "1";
// It holds no "=", so it cannot be mistaken for a field, and a field whose value is "end" still
// has its key in front.
constexpr std::string_view kEndLine = "end";
constexpr std::size_t kMaxIdLength = 64;

// One value and the name the job file, the status and the on-done
// environment give it.
template <typename Value>
struct NameRow {
  Value value;
  std::string_view name;
};

// A value without a row gives "?", which no table holds as a name: a job file written with it is
// refused when read again.
template <typename Value, std::size_t N>
std::string_view NameIn(const std::array<NameRow<Value>, N>& rows, Value value) {
  for (const NameRow<Value>& row : rows) {
    if (row.value == value) return row.name;
  }
  return "?";
}

// The match is exact, case included. The tables are short, so a walk through the rows does for
// both directions.
template <typename Value, std::size_t N>
std::optional<Value> ValueIn(const std::array<NameRow<Value>, N>& rows, std::string_view name) {
  for (const NameRow<Value>& row : rows) {
    if (row.name == name) return row.value;
  }
  return std::nullopt;
}

// These names stand in stored job files, so renaming one makes the files that hold the old name
// unreadable. The array size must equal the number of rows: a spare row would be zeroed, and its
// empty name would let ValueIn accept an empty text.
constexpr std::array<NameRow<JobState>, 7> kStateNames = {{
    {JobState::kQueued, "queued"},
    {JobState::kWaiting, "waiting"},
    {JobState::kDialling, "dialling"},
    {JobState::kSent, "sent"},
    {JobState::kFailed, "failed"},
    {JobState::kPossiblySent, "possibly-sent"},
    {JobState::kCancelled, "cancelled"},
}};

// "possibly-sent" is also the name of a state. The two never mix, since states and outcomes are
// looked up in separate tables.
constexpr std::array<NameRow<SendOutcome>, 14> kOutcomeNames = {{
    {SendOutcome::kSent, "sent"},
    {SendOutcome::kBusy, "busy"},
    {SendOutcome::kNoAnswer, "no-answer"},
    {SendOutcome::kNoDialtone, "no-dialtone"},
    {SendOutcome::kNoCarrier, "no-carrier"},
    {SendOutcome::kModemError, "error"},
    {SendOutcome::kRefused, "refused"},
    {SendOutcome::kPortHeld, "port-held"},
    {SendOutcome::kInterrupted, "interrupted"},
    {SendOutcome::kModemSilent, "modem-silent"},
    {SendOutcome::kStopped, "stopped"},
    {SendOutcome::kNotDialled, "not-dialled"},
    {SendOutcome::kPossiblySent, "possibly-sent"},
    {SendOutcome::kDialUnfinished, "dial-unfinished"},
}};

constexpr std::array<NameRow<AttemptStage>, 3> kStageNames = {{
    {AttemptStage::kClaimed, "claimed"},
    {AttemptStage::kDialling, "dialling"},
    {AttemptStage::kCodes, "codes"},
}};

constexpr char kHexDigits[] = "0123456789abcdef";

// Works byte by byte, with no regard to CP932 pairs. A two-byte character whose second byte is
// 0x5C gets that byte doubled like any backslash, and Unescape, just as blind to pairs, makes it
// one again.
void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    // char may be signed: without the cast, bytes from 0x80 up would be negative, pass for control
    // bytes and give a negative index into kHexDigits.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      // High half first: byte 0x1B gives 1 and 11, hence "\x1b".
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0x0F];
    } else {
      out += c;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The inverse of AppendEscaped. An escape that the writer does not know, or one cut short, gives
// nullopt and with it no job, rather than a guess at the bytes.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // Steps onto the letter after the backslash; a backslash that ends the value has none.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        // i stands on the "x" here, so both digits exist only if i + 2 is still an index. In
        // "\x1b" i is 1 and the size 4: 3 is inside, while "\x1" has size 3 and is refused.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexValue(value[i + 1]);
        const int low = HexValue(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The whole text must be the number: from_chars takes no leading blank or "+", and stops at the
// first foreign character, so "12a" fails on end. A number too large for Int comes back as an
// error, not wrapped.
template <typename Int>
std::optional<Int> ParseWhole(std::string_view text) {
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A time of the years a job may name (see kEarliestJobTime).
std::optional<TimeMs> ParseTime(std::string_view text) {
  const std::optional<TimeMs> value = ParseWhole<TimeMs>(text);
  if (!value || *value < kEarliestJobTime || *value > kLatestJobTime) return std::nullopt;
  return value;
}

// Two layers of optional tell three cases apart: an outer nullopt is a bad time, an inner one an
// empty field, which is valid and means none.
std::optional<std::optional<TimeMs>> ParseOptionalTime(std::string_view text) {
  if (text.empty()) return std::optional<TimeMs>();
  const std::optional<TimeMs> value = ParseTime(text);
  if (!value) return std::nullopt;
  return value;
}

// The key goes out unescaped, so it must hold neither "=" nor a line break. The value may hold
// "=", because the reader splits at the first one.
void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(1, '=');
  AppendEscaped(out, value);
  out += '\n';
}

void AppendNumber(std::string& out, std::string_view key, std::int64_t value) {
  AppendLine(out, key, std::to_string(value));
}

void AppendOptionalTime(std::string& out, std::string_view key, std::optional<TimeMs> value) {
  AppendLine(out, key, value ? std::to_string(*value) : std::string());
}

// "START END OUTCOME STAGE", END and OUTCOME "-" while the attempt runs.
// Format 1 has no STAGE: its attempts were journalled as dialling, and one
// still open may have sent its codes.
std::optional<Attempt> ParseAttempt(std::string_view text, bool firstFormat) {
  std::vector<std::string_view> parts;
  // Running up to and including text.size() makes a trailing blank yield an empty last part, so
  // the count below is wrong for it and the line is refused. Two blanks in a row yield an empty
  // part likewise. "5 - - claimed" gives four parts.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    parts.push_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  if (parts.size() != (firstFormat ? 3u : 4u)) return std::nullopt;
  Attempt attempt;
  const std::optional<TimeMs> startTime = ParseTime(parts[0]);
  if (!startTime) return std::nullopt;
  attempt.start = *startTime;
  const bool open = parts[1] == "-" && parts[2] == "-";
  const std::optional<AttemptStage> stage =
      !firstFormat ? ParseStageName(parts[3])
                   : (open ? AttemptStage::kCodes : AttemptStage::kDialling);
  if (!stage) return std::nullopt;
  attempt.stage = *stage;
  if (parts[1] == "-" && parts[2] == "-") return attempt;
  attempt.end = ParseTime(parts[1]);
  attempt.outcome = ParseOutcomeName(parts[2]);
  // A "-" in just one of the two places ends here, since it is neither a time nor an outcome name.
  if (!attempt.end || !attempt.outcome) return std::nullopt;
  return attempt;
}

// The attempt counts as ended only with both an end and an outcome; otherwise both places get "-",
// because ParseAttempt refuses a mix.
std::string FormatAttempt(const Attempt& attempt) {
  std::string value = std::to_string(attempt.start);
  if (attempt.end && attempt.outcome) {
    value.append(1, ' ').append(std::to_string(*attempt.end));
    value.append(1, ' ').append(OutcomeName(*attempt.outcome));
  } else {
    value.append(" - -");
  }
  return value.append(1, ' ').append(StageName(attempt.stage));
}

// A claimant's host as one word.
std::string OneWord(std::string_view text) {
  std::string word(text);
  for (char& c : word) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) c = '_';
  }
  return word;
}

// The largest count, window (minutes) or delay (seconds) a job file may
// give. The latest job time plus kMost minutes is still far inside TimeMs.
constexpr int kMost = 1'000'000'000;
// In numbers: about 2.5e14 for the latest time, 6e13 for the minutes and 1e12 for the seconds make
// some 3.2e14, against a limit near 4.6e18. Raising kMost must keep both checks true.
static_assert(kLatestJobTime + kMost * kMsPerMinute + kMost * kMsPerSecond <
              std::numeric_limits<TimeMs>::max() / 2);
static_assert(kEarliestJobTime - kMost * kMsPerMinute > std::numeric_limits<TimeMs>::min() / 2);

using Fields = std::map<std::string, std::string, std::less<>>;

// A job file split into its lines: the fields by key and the attempts.
struct JobText {
  Fields fields;
  std::vector<Attempt> attempts;
};

// The lines of a whole job file of either format, or nullopt for a cut or
// foreign one.
std::optional<JobText> SplitJobText(std::string_view text) {
  JobText lines;
  bool first = true;
  bool firstFormat = false;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // a cut last line
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    // Anything after the end line makes the file no job, so two files run together are not read as
    // the first of them.
    if (line == kEndLine) return text.empty() ? std::optional(std::move(lines)) : std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    std::optional<std::string> value = Unescape(line.substr(equals + 1));
    if (!value) return std::nullopt;
    // The version line must come first, because the attempts after it are split by its format.
    if (first) {
      if (key != kFormatKey || (*value != kFormatVersion && *value != kFirstFormatVersion)) {
        return std::nullopt;
      }
      firstFormat = *value == kFirstFormatVersion;
      first = false;
    } else if (key == "attempt") {
      std::optional<Attempt> attempt = ParseAttempt(*value, firstFormat);
      if (!attempt) return std::nullopt;
      lines.attempts.push_back(*attempt);
    } else {
      // When a key stands twice, the last line wins. Unknown keys are kept here and simply never
      // asked for.
      lines.fields.insert_or_assign(std::string(key), std::move(*value));
    }
  }
  return std::nullopt;  // no "end" line
}

// The fields of a job file, read one by one: a field that is missing or not
// what it must be makes the whole file no job (Ok() turns false).
class FieldReader {
 public:
  explicit FieldReader(const Fields& fields) : m_fields(fields) {}

  bool Ok() const { return m_ok; }

  std::string Text(std::string_view key) {
    const std::string* value = Find(key);
    if (!value) m_ok = false;
    return value ? *value : std::string();
  }
  // A key that format 1 did not have.
  std::string TextOrEmpty(std::string_view key) const {
    const std::string* value = Find(key);
    return value ? *value : std::string();
  }
  int Int(std::string_view key, int low, int high) {
    const std::optional<int> number = ParseWhole<int>(Text(key));
    if (!number || *number < low || *number > high) {
      m_ok = false;
      // A value inside the range, so that a cast to an enum made before Ok() is looked at still
      // gets a number the caller allowed.
      return low;
    }
    return *number;
  }
  // A time that may be empty (none).
  std::optional<TimeMs> Time(std::string_view key) {
    const std::optional<std::optional<TimeMs>> time = ParseOptionalTime(Text(key));
    if (!time) m_ok = false;
    return time.value_or(std::nullopt);
  }

 private:
  const std::string* Find(std::string_view key) const {
    const auto it = m_fields.find(key);
    return it == m_fields.end() ? nullptr : &it->second;
  }

  const Fields& m_fields;
  bool m_ok = true;
};

}  // namespace

std::string_view StateName(JobState state) { return NameIn(kStateNames, state); }

std::string_view OutcomeName(SendOutcome outcome) { return NameIn(kOutcomeNames, outcome); }

std::string_view StageName(AttemptStage stage) { return NameIn(kStageNames, stage); }

std::optional<AttemptStage> ParseStageName(std::string_view name) {
  return ValueIn(kStageNames, name);
}

// An empty host or port is written as "-", so that the line keeps its three words. Even a claimant
// with nothing set gives "- - 0", which differs from the empty value of a job never claimed.
std::string FormatClaimant(const Claimant& claimant) {
  return OneWord(claimant.host.empty() ? "-" : claimant.host) + " " +
         OneWord(claimant.port.empty() ? "-" : claimant.port) + " " +
         std::to_string(claimant.incarnation);
}

// In "alpha COM2 7" the blanks are at 5 and 10, so the port is the 4 characters from 6. A further
// word fails the number, since ParseWhole takes no blank.
std::optional<Claimant> ParseClaimant(std::string_view text) {
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> incarnation = ParseWhole<std::int64_t>(text.substr(second + 1));
  if (!incarnation || first == 0) return std::nullopt;
  // A hand-made line may hold bytes that the writer never puts in a word;
  // they read as the writer would have written them, so that the job
  // written again is the same job.
  Claimant claimant;
  claimant.host = OneWord(text.substr(0, first));
  claimant.port = OneWord(text.substr(first + 1, second - first - 1));
  if (claimant.host == "-") claimant.host.clear();
  if (claimant.port == "-") claimant.port.clear();
  claimant.incarnation = *incarnation;
  return claimant;
}

std::optional<JobState> ParseStateName(std::string_view name) { return ValueIn(kStateNames, name); }

std::optional<SendOutcome> ParseOutcomeName(std::string_view name) {
  return ValueIn(kOutcomeNames, name);
}

// nextTry, ended and expired are replaced even when the change leaves them empty, so nothing of
// the old state lingers. A restart sets countFrom to the journal's length, which makes
// CountedAttempts 0, and moves notBefore, from which ExpiryTime counts the new window.
void ApplyStateChange(Job& job, const StateChange& change) {
  job.state = change.state;
  job.nextTry = change.nextTry;
  job.ended = change.ended;
  job.expired = change.expired;
  if (change.restart) {
    job.countFrom = job.attempts.size();
    job.notBefore = change.reopenAt;
  }
}

// An attempt still running has no outcome and counts as a call. With countFrom 2 and the outcomes
// busy, busy, port-held, busy, the result is 1.
int CountedAttempts(const Job& job) {
  int count = 0;
  for (std::size_t i = job.countFrom; i < job.attempts.size(); ++i) {
    if (MadeACall(job.attempts[i])) ++count;
  }
  return count;
}

TimeMs ExpiryTime(const Job& job) {
  // A not-before time earlier than the creation does not shorten the window.
  const TimeMs opens = std::max(job.created, job.notBefore.value_or(job.created));
  return opens + static_cast<TimeMs>(job.expireMinutes) * kMsPerMinute;
}

// Skips an attempt still running and looks at the whole journal, the attempts from before a resend
// included.
std::optional<SendOutcome> LastOutcome(const Job& job) {
  for (auto it = job.attempts.rbegin(); it != job.attempts.rend(); ++it) {
    if (it->outcome) return it->outcome;
  }
  return std::nullopt;
}

std::string FormatJob(const Job& job) {
  std::string out;
  // A rough guess that saves reallocations; a longer job just makes the string grow.
  out.reserve(512 + job.message.size() + job.codeString.size() + job.attempts.size() * 40);
  AppendLine(out, kFormatKey, kFormatVersion);
  AppendLine(out, "id", job.id);
  AppendNumber(out, "created", job.created);
  AppendLine(out, "origin", job.origin);
  AppendLine(out, "intake_key", job.intakeKey);
  AppendLine(out, "batch", job.batch);
  AppendLine(out, "number", job.number);
  AppendNumber(out, "carrier", static_cast<int>(job.carrier));
  AppendNumber(out, "numeric", job.numeric);
  AppendNumber(out, "group", static_cast<int>(job.nttGroup));
  AppendNumber(out, "mode", static_cast<int>(job.teleMode));
  AppendLine(out, "log_name", job.logName);
  AppendLine(out, "message", job.message);
  AppendLine(out, "code", job.codeString);
  AppendOptionalTime(out, "not_before", job.notBefore);
  AppendNumber(out, "expire_minutes", job.expireMinutes);
  AppendNumber(out, "max_attempts", job.maxAttempts);
  AppendNumber(out, "retry_delay_seconds", job.retryDelaySeconds);
  AppendLine(out, "on_done", job.onDone);
  AppendLine(out, "via", job.via);
  AppendLine(out, "state", StateName(job.state));
  AppendOptionalTime(out, "next_try", job.nextTry);
  AppendOptionalTime(out, "ended", job.ended);
  AppendNumber(out, "expired", job.expired ? 1 : 0);
  AppendNumber(out, "count_from", static_cast<std::int64_t>(job.countFrom));
  AppendLine(out, "claimant", job.claimant ? FormatClaimant(*job.claimant) : std::string());
  // The order of these lines matters: count_from is an index into them, and LastOutcome reads them
  // from the end.
  for (const Attempt& attempt : job.attempts) AppendLine(out, "attempt", FormatAttempt(attempt));
  out.append(kEndLine).append(1, '\n');
  return out;
}

std::optional<Job> ParseJob(std::string_view text) {
  const std::optional<JobText> lines = SplitJobText(text);
  if (!lines) return std::nullopt;
  FieldReader read(lines->fields);
  Job job;
  job.id = read.Text("id");
  // An empty time passes the reader, but a job must have a creation time, so created is checked on
  // its own below.
  const std::optional<TimeMs> created = read.Time("created");
  job.created = created.value_or(0);
  job.origin = read.TextOrEmpty("origin");
  job.intakeKey = read.TextOrEmpty("intake_key");
  job.batch = read.TextOrEmpty("batch");
  job.number = read.Text("number");
  job.carrier = static_cast<Carrier>(read.Int("carrier", 0, 1));
  job.numeric = static_cast<std::int16_t>(read.Int("numeric", 0, 1));
  job.nttGroup = static_cast<NttPagerGroup>(read.Int("group", 1, 5));
  job.teleMode = static_cast<TeleDisplayMode>(read.Int("mode", 1, 2));
  job.logName = read.Text("log_name");
  job.message = read.Text("message");
  job.codeString = read.Text("code");
  job.notBefore = read.Time("not_before");
  job.expireMinutes = read.Int("expire_minutes", 0, kMost);
  job.maxAttempts = read.Int("max_attempts", 1, kMost);
  job.retryDelaySeconds = read.Int("retry_delay_seconds", 0, kMost);
  job.onDone = read.Text("on_done");
  job.via = read.TextOrEmpty("via");
  const std::optional<JobState> state = ParseStateName(read.Text("state"));
  job.nextTry = read.Time("next_try");
  job.ended = read.Time("ended");
  job.expired = read.Int("expired", 0, 1) == 1;
  job.countFrom = static_cast<std::size_t>(read.Int("count_from", 0, kMost));
  const std::string claimant = read.TextOrEmpty("claimant");
  if (!claimant.empty()) job.claimant = ParseClaimant(claimant);
  job.attempts = lines->attempts;
  // count_from may equal the number of attempts, as right after a resend, but not exceed it. A
  // claimant line that is there but unreadable refuses the file instead of passing for never
  // claimed. A pin must already be in its stored form: "com2" is refused here, because MayTake
  // compares exactly.
  if (!read.Ok() || !created || !state || !IsValidJobId(job.id) ||
      job.countFrom > job.attempts.size() || (!claimant.empty() && !job.claimant) ||
      (!job.via.empty() && ParseVia(job.via) != job.via)) {
    return std::nullopt;
  }
  job.state = *state;
  return job;
}

bool IsValidHostId(std::string_view host) {
  return !host.empty() && host.size() <= 64 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

// Only the port's case is changed; "Alpha:com2" becomes "Alpha:COM2". Host ids hold no ":", so the
// last one is the divider, and with "a:b:COM1" the host "a:b" is refused. A colon with nothing
// before it is refused too.
std::optional<std::string> ParseVia(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  const std::string_view host =
      colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (colon != std::string_view::npos && !IsValidHostId(host)) return std::nullopt;
  // The size is tested first, which keeps the four indexes inside the text.
  if (port.size() != 4 || (port[0] != 'C' && port[0] != 'c') ||
      (port[1] != 'O' && port[1] != 'o') || (port[2] != 'M' && port[2] != 'm') || port[3] < '1' ||
      port[3] > '4') {
    return std::nullopt;
  }
  std::string via(host);
  if (!via.empty()) via += ':';
  return via.append("COM").append(1, port[3]);
}

// Compares case and all, so via must be in the form ParseVia returns. A runner with an empty port
// matches no such pin and gets unpinned jobs only.
bool MayTake(std::string_view via, std::string_view host, std::string_view port) {
  if (via.empty()) return true;
  const std::size_t colon = via.rfind(':');
  if (colon == std::string_view::npos) return via == port;
  return via.substr(0, colon) == host && via.substr(colon + 1) == port;
}

// With neither "." nor "/" allowed, an id can name no other folder. A leading "-" is refused
// separately, since the character test alone would let it pass.
bool IsValidJobId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Jobs created in the same second share the date and time, and differ only in three random bytes,
// some 16.7 million values. The usual result has 22 characters, well within kMaxIdLength.
std::string NewJobId(TimeMs created) {
  const std::time_t seconds = static_cast<std::time_t>(created / kMsPerSecond);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::array<unsigned char, 3> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // No randomness to be had: the clock's milliseconds and the process
    // still make a collision rare, and the store retries on one.
    static unsigned counter = 0;
    // The counter changes with each call, so ids asked for again with the same created time, as
    // after a collision, still differ.
    const auto mixed = static_cast<unsigned>(created % kMsPerSecond) * 4099u ^
                       static_cast<unsigned>(::getpid()) ^ (++counter * 2654435761u);
    random = {static_cast<unsigned char>(mixed), static_cast<unsigned char>(mixed >> 8),
              static_cast<unsigned char>(mixed >> 16)};
  }
  std::string id(stamp, n);
  id += '-';
  for (const unsigned char b : random) {
    id += kHexDigits[b >> 4];
    id += kHexDigits[b & 0x0F];
  }
  return id;
}

}  // namespace beepline::queue
