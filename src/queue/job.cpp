#include "queue/job.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

namespace beepline::queue {
namespace {

constexpr std::string_view kFormatKey = "beepline-queue-job";
constexpr std::string_view kFormatVersion = "1";
constexpr std::string_view kEndLine = "end";
constexpr std::size_t kMaxIdLength = 64;

struct StateNameRow {
  JobState state;
  std::string_view name;
};
constexpr std::array<StateNameRow, 7> kStateNames = {{
    {JobState::kQueued, "queued"},
    {JobState::kWaiting, "waiting"},
    {JobState::kDialling, "dialling"},
    {JobState::kSent, "sent"},
    {JobState::kFailed, "failed"},
    {JobState::kPossiblySent, "possibly-sent"},
    {JobState::kCancelled, "cancelled"},
}};

struct OutcomeNameRow {
  SendOutcome outcome;
  std::string_view name;
};
constexpr std::array<OutcomeNameRow, 10> kOutcomeNames = {{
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
}};

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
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

std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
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

template <typename Int>
std::optional<Int> ParseWhole(std::string_view text) {
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::optional<TimeMs>> ParseOptionalTime(std::string_view text) {
  if (text.empty()) return std::optional<TimeMs>();
  const std::optional<TimeMs> value = ParseWhole<TimeMs>(text);
  if (!value) return std::nullopt;
  return value;
}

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

// "START END OUTCOME", END and OUTCOME "-" while the attempt runs.
std::optional<Attempt> ParseAttempt(std::string_view text) {
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view start = text.substr(0, first);
  const std::string_view end = text.substr(first + 1, second - first - 1);
  const std::string_view outcome = text.substr(second + 1);
  Attempt attempt;
  const std::optional<TimeMs> startTime = ParseWhole<TimeMs>(start);
  if (!startTime) return std::nullopt;
  attempt.start = *startTime;
  if (end == "-" && outcome == "-") return attempt;
  attempt.end = ParseWhole<TimeMs>(end);
  attempt.outcome = ParseOutcomeName(outcome);
  if (!attempt.end || !attempt.outcome) return std::nullopt;
  return attempt;
}

}  // namespace

std::string_view StateName(JobState state) {
  for (const StateNameRow& row : kStateNames) {
    if (row.state == state) return row.name;
  }
  return "?";
}

std::string_view OutcomeName(SendOutcome outcome) {
  for (const OutcomeNameRow& row : kOutcomeNames) {
    if (row.outcome == outcome) return row.name;
  }
  return "?";
}

std::optional<JobState> ParseStateName(std::string_view name) {
  for (const StateNameRow& row : kStateNames) {
    if (row.name == name) return row.state;
  }
  return std::nullopt;
}

std::optional<SendOutcome> ParseOutcomeName(std::string_view name) {
  for (const OutcomeNameRow& row : kOutcomeNames) {
    if (row.name == name) return row.outcome;
  }
  return std::nullopt;
}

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

int CountedAttempts(const Job& job) {
  int count = 0;
  for (std::size_t i = job.countFrom; i < job.attempts.size(); ++i) {
    if (MadeACall(job.attempts[i])) ++count;
  }
  return count;
}

TimeMs ExpiryTime(const Job& job) {
  const TimeMs opens = std::max(job.created, job.notBefore.value_or(job.created));
  return opens + static_cast<TimeMs>(job.expireMinutes) * kMsPerMinute;
}

std::optional<SendOutcome> LastOutcome(const Job& job) {
  for (auto it = job.attempts.rbegin(); it != job.attempts.rend(); ++it) {
    if (it->outcome) return it->outcome;
  }
  return std::nullopt;
}

std::string FormatJob(const Job& job) {
  std::string out;
  out.reserve(512 + job.message.size() + job.codeString.size() + job.attempts.size() * 40);
  AppendLine(out, kFormatKey, kFormatVersion);
  AppendLine(out, "id", job.id);
  AppendNumber(out, "created", job.created);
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
  AppendLine(out, "state", StateName(job.state));
  AppendOptionalTime(out, "next_try", job.nextTry);
  AppendOptionalTime(out, "ended", job.ended);
  AppendNumber(out, "expired", job.expired ? 1 : 0);
  AppendNumber(out, "count_from", static_cast<std::int64_t>(job.countFrom));
  for (const Attempt& attempt : job.attempts) {
    std::string value = std::to_string(attempt.start);
    if (attempt.end && attempt.outcome) {
      value.append(1, ' ').append(std::to_string(*attempt.end));
      value.append(1, ' ').append(OutcomeName(*attempt.outcome));
    } else {
      value.append(" - -");
    }
    AppendLine(out, "attempt", value);
  }
  out.append(kEndLine).append(1, '\n');
  return out;
}

std::optional<Job> ParseJob(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  Job job;
  bool whole = false;
  bool first = true;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // a cut last line
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (line == kEndLine) {
      whole = text.empty();
      break;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    std::optional<std::string> value = Unescape(line.substr(equals + 1));
    if (!value) return std::nullopt;
    if (first) {
      if (key != kFormatKey || *value != kFormatVersion) return std::nullopt;
      first = false;
      continue;
    }
    if (key == "attempt") {
      std::optional<Attempt> attempt = ParseAttempt(*value);
      if (!attempt) return std::nullopt;
      job.attempts.push_back(*attempt);
      continue;
    }
    fields.insert_or_assign(std::string(key), std::move(*value));
  }
  if (!whole) return std::nullopt;

  const auto text_of = [&fields](std::string_view key) -> const std::string* {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
  };
  const auto int_of = [&text_of](std::string_view key, int low, int high) -> std::optional<int> {
    const std::string* value = text_of(key);
    if (!value) return std::nullopt;
    const std::optional<int> number = ParseWhole<int>(*value);
    if (!number || *number < low || *number > high) return std::nullopt;
    return number;
  };
  const auto time_of = [&text_of](std::string_view key) -> std::optional<std::optional<TimeMs>> {
    const std::string* value = text_of(key);
    if (!value) return std::nullopt;
    return ParseOptionalTime(*value);
  };

  const std::string* id = text_of("id");
  const std::string* number = text_of("number");
  const std::string* logName = text_of("log_name");
  const std::string* message = text_of("message");
  const std::string* code = text_of("code");
  const std::string* onDone = text_of("on_done");
  const std::string* state = text_of("state");
  const std::optional<std::optional<TimeMs>> created = time_of("created");
  const std::optional<std::optional<TimeMs>> notBefore = time_of("not_before");
  const std::optional<std::optional<TimeMs>> nextTry = time_of("next_try");
  const std::optional<std::optional<TimeMs>> ended = time_of("ended");
  const std::optional<int> carrier = int_of("carrier", 0, 1);
  const std::optional<int> numeric = int_of("numeric", 0, 1);
  const std::optional<int> group = int_of("group", 1, 5);
  const std::optional<int> mode = int_of("mode", 1, 2);
  constexpr int kMost = 1'000'000'000;
  const std::optional<int> expireMinutes = int_of("expire_minutes", 0, kMost);
  const std::optional<int> maxAttempts = int_of("max_attempts", 1, kMost);
  const std::optional<int> retryDelay = int_of("retry_delay_seconds", 0, kMost);
  const std::optional<int> expired = int_of("expired", 0, 1);
  const std::optional<int> countFrom = int_of("count_from", 0, kMost);
  if (!id || !IsValidJobId(*id) || !number || !logName || !message || !code || !onDone || !state ||
      !created || !*created || !notBefore || !nextTry || !ended || !carrier || !numeric || !group ||
      !mode || !expireMinutes || !maxAttempts || !retryDelay || !expired || !countFrom) {
    return std::nullopt;
  }
  const std::optional<JobState> parsedState = ParseStateName(*state);
  if (!parsedState || static_cast<std::size_t>(*countFrom) > job.attempts.size()) {
    return std::nullopt;
  }
  job.id = *id;
  job.created = **created;
  job.number = *number;
  job.carrier = static_cast<Carrier>(*carrier);
  job.numeric = static_cast<std::int16_t>(*numeric);
  job.nttGroup = static_cast<NttPagerGroup>(*group);
  job.teleMode = static_cast<TeleDisplayMode>(*mode);
  job.logName = *logName;
  job.message = *message;
  job.codeString = *code;
  job.notBefore = *notBefore;
  job.expireMinutes = *expireMinutes;
  job.maxAttempts = *maxAttempts;
  job.retryDelaySeconds = *retryDelay;
  job.onDone = *onDone;
  job.state = *parsedState;
  job.nextTry = *nextTry;
  job.ended = *ended;
  job.expired = *expired == 1;
  job.countFrom = static_cast<std::size_t>(*countFrom);
  return job;
}

bool IsValidJobId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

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
