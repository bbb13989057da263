#include "queue/status.h"

#include <cstdio>
#include <ctime>

#include "queue/retry_rules.h"
#include "shared/sjis.h"

namespace beepline::queue {
namespace {

std::tm LocalTime(TimeMs time) {
  // Whole seconds, rounded down also before 1970.
  const TimeMs seconds =
      time >= 0 ? time / kMsPerSecond : -((-time + kMsPerSecond - 1) / kMsPerSecond);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string Strftime(const std::tm& local, const char* format) {
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

// "2026-12-20 09:33:35", for the table.
std::string TableTime(TimeMs time) { return Strftime(LocalTime(time), "%Y-%m-%d %H:%M:%S"); }

void AppendColumn(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  // A wider value pushes the later columns right, with one blank at least.
  out.append(text.size() < width ? width - text.size() : 1, ' ');
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonTime(std::string& out, std::optional<TimeMs> time) {
  if (time) {
    AppendJsonString(out, FormatIsoTime(*time));
  } else {
    out += "null";
  }
}

// A key and its separator; first is false after the first key of an object.
void AppendKey(std::string& out, std::string_view key, bool& first) {
  if (!first) out += ',';
  first = false;
  AppendJsonString(out, key);
  out += ':';
}

}  // namespace

std::string FormatIsoTime(TimeMs time) {
  const std::tm local = LocalTime(time);
  std::string text = Strftime(local, "%Y-%m-%dT%H:%M:%S");
  long offset = local.tm_gmtoff / 60;
  text += offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%02ld:%02ld", offset / 60 % 100, offset % 60);
  return text + zone;
}

std::vector<StatusRow> StatusRows(const JobList& list) {
  const CallHistory calls = CallHistory::FromJobs(list.jobs);
  std::vector<StatusRow> rows;
  rows.reserve(list.jobs.size());
  for (const Job& job : list.jobs) {
    StatusRow row;
    row.job = &job;
    row.attempts = CountedAttempts(job);
    row.nextTry = NextDialTime(job, calls);
    if (job.expired) {
      row.lastOutcome = "expired";
    } else if (const std::optional<SendOutcome> last = LastOutcome(job)) {
      row.lastOutcome = OutcomeName(*last);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FormatStatusTable(const JobList& list) {
  constexpr std::size_t kId = 23, kState = 15, kAttempts = 10, kNext = 21, kOutcome = 14;
  std::string out;
  out.reserve(100 * (list.jobs.size() + 1));
  AppendColumn(out, "ID", kId);
  AppendColumn(out, "STATE", kState);
  AppendColumn(out, "ATTEMPTS", kAttempts);
  AppendColumn(out, "NEXT TRY", kNext);
  AppendColumn(out, "LAST OUTCOME", kOutcome);
  out += "NUMBER\n";
  for (const StatusRow& row : StatusRows(list)) {
    AppendColumn(out, row.job->id, kId);
    AppendColumn(out, StateName(row.job->state), kState);
    AppendColumn(out, std::to_string(row.attempts) + "/" + std::to_string(row.job->maxAttempts),
                 kAttempts);
    AppendColumn(out, row.nextTry ? TableTime(*row.nextTry) : "-", kNext);
    AppendColumn(out, row.lastOutcome.empty() ? "-" : row.lastOutcome, kOutcome);
    out += sjis::ToUtf8(row.job->number);
    out += '\n';
  }
  for (const std::string& path : list.unreadable) out += "unreadable: " + path + "\n";
  return out;
}

std::string FormatStatusJson(const JobList& list) {
  std::string out;
  out.reserve(400 * (list.jobs.size() + 1));
  out += "{\"jobs\":[";
  bool firstJob = true;
  for (const StatusRow& row : StatusRows(list)) {
    const Job& job = *row.job;
    if (!firstJob) out += ',';
    firstJob = false;
    bool first = true;
    out += '{';
    AppendKey(out, "id", first);
    AppendJsonString(out, job.id);
    AppendKey(out, "state", first);
    AppendJsonString(out, StateName(job.state));
    AppendKey(out, "number", first);
    AppendJsonString(out, sjis::ToUtf8(job.number));
    AppendKey(out, "carrier", first);
    AppendJsonString(out, IsTeleMessage(job.carrier) ? "tele-message" : "ntt-docomo");
    AppendKey(out, "name", first);
    AppendJsonString(out, sjis::ToUtf8(job.logName));
    AppendKey(out, "message", first);
    AppendJsonString(out, sjis::ToUtf8(job.message));
    AppendKey(out, "attempts", first);
    out += std::to_string(row.attempts);
    AppendKey(out, "max_attempts", first);
    out += std::to_string(job.maxAttempts);
    AppendKey(out, "next_try", first);
    AppendJsonTime(out, row.nextTry);
    AppendKey(out, "last_outcome", first);
    if (row.lastOutcome.empty()) {
      out += "null";
    } else {
      AppendJsonString(out, row.lastOutcome);
    }
    AppendKey(out, "expired", first);
    out += job.expired ? "true" : "false";
    AppendKey(out, "created", first);
    AppendJsonTime(out, job.created);
    AppendKey(out, "expires", first);
    AppendJsonTime(out, ExpiryTime(job));
    AppendKey(out, "ended", first);
    AppendJsonTime(out, job.ended);
    AppendKey(out, "journal", first);
    out += '[';
    for (std::size_t i = 0; i < job.attempts.size(); ++i) {
      const Attempt& attempt = job.attempts[i];
      if (i > 0) out += ',';
      bool firstField = true;
      out += '{';
      AppendKey(out, "start", firstField);
      AppendJsonTime(out, attempt.start);
      AppendKey(out, "end", firstField);
      AppendJsonTime(out, attempt.end);
      AppendKey(out, "outcome", firstField);
      if (attempt.outcome) {
        AppendJsonString(out, OutcomeName(*attempt.outcome));
      } else {
        out += "null";
      }
      out += '}';
    }
    out += "]}";
  }
  out += "],\"unreadable\":[";
  for (std::size_t i = 0; i < list.unreadable.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, list.unreadable[i]);
  }
  out += "]}\n";
  return out;
}

}  // namespace beepline::queue
