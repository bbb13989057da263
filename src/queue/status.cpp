#include "queue/status.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "queue/retry_rules.h"
#include "shared/sjis.h"
#include "shared/utf8.h"

namespace beepline::queue {
namespace {

std::tm LocalTime(TimeMs time) {
  // Whole seconds, rounded down also before 1970 (without negating time,
  // which has no positive counterpart at its lowest).
  const TimeMs seconds = time / kMsPerSecond - (time % kMsPerSecond < 0 ? 1 : 0);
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

using Json = nlohmann::ordered_json;

// A text for the JSON: CP932 turned into UTF-8.
Json Text(std::string_view cp932) { return sjis::ToUtf8(cp932); }

Json TimeOrNull(std::optional<TimeMs> time) {
  return time ? Json(FormatIsoTime(*time)) : Json(nullptr);
}

Json Journal(const Job& job) {
  Json journal = Json::array();
  for (const Attempt& attempt : job.attempts) {
    journal.push_back(
        {{"start", FormatIsoTime(attempt.start)},
         {"end", TimeOrNull(attempt.end)},
         {"outcome", attempt.outcome ? Json(OutcomeName(*attempt.outcome)) : Json(nullptr)}});
  }
  return journal;
}

// Where the job came from ("beepline-send", "snpp 192.0.2.1"), as UTF-8
// whatever bytes it holds; "-" when it does not say.
std::string Origin(const Job& job) {
  if (job.origin.empty()) return "-";
  return SplitUtf8(job.origin) ? job.origin : AsUtf8(job.origin);
}

Json JobObject(const StatusRow& row) {
  const Job& job = *row.job;
  return {
      {"id", job.id},
      {"state", row.state},
      {"number", Text(job.number)},
      {"carrier", IsTeleMessage(job.carrier) ? "tele-message" : "ntt-docomo"},
      {"name", Text(job.logName)},
      {"message", Text(job.message)},
      {"attempts", row.attempts},
      {"max_attempts", job.maxAttempts},
      {"next_try", TimeOrNull(row.nextTry)},
      {"last_outcome", row.lastOutcome.empty() ? Json(nullptr) : Json(row.lastOutcome)},
      {"expired", job.expired},
      {"created", FormatIsoTime(job.created)},
      {"expires", FormatIsoTime(ExpiryTime(job))},
      {"ended", TimeOrNull(job.ended)},
      {"via", job.via.empty() ? Json(nullptr) : Json(job.via)},
      {"claimant", job.claimant ? Json(FormatClaimant(*job.claimant)) : Json(nullptr)},
      {"journal", Journal(job)},
      {"origin", Origin(job)},
  };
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
    row.state = job.state == JobState::kDialling && !job.attempts.empty()
                    ? StageName(job.attempts.back().stage)
                    : StateName(job.state);
    row.attempts = CountedAttempts(job);
    row.nextTry = NextDialTime(job, calls);
    // A queued job with no bound of its own is due from the moment it
    // exists: that moment is what the user reads, not the earliest time
    // there is.
    if (row.nextTry && *row.nextTry < kEarliestJobTime) row.nextTry = job.created;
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
  constexpr std::size_t kId = 23, kState = 15, kAttempts = 10, kNext = 21, kOutcome = 14,
                        kNumber = 16;
  std::string out;
  out.reserve(100 * (list.jobs.size() + 1));
  AppendColumn(out, "ID", kId);
  AppendColumn(out, "STATE", kState);
  AppendColumn(out, "ATTEMPTS", kAttempts);
  AppendColumn(out, "NEXT TRY", kNext);
  AppendColumn(out, "LAST OUTCOME", kOutcome);
  AppendColumn(out, "NUMBER", kNumber);
  out += "ORIGIN\n";
  // The jobs of a batch share their second: its text is made once.
  TimeMs shownSecond = 0;
  std::string shownTime;
  const auto tableTime = [&](TimeMs time) -> const std::string& {
    const TimeMs second = time / kMsPerSecond - (time % kMsPerSecond < 0 ? 1 : 0);
    if (shownTime.empty() || second != shownSecond) {
      shownSecond = second;
      shownTime = TableTime(time);
    }
    return shownTime;
  };
  for (const StatusRow& row : StatusRows(list)) {
    AppendColumn(out, row.job->id, kId);
    AppendColumn(out, row.state, kState);
    AppendColumn(out, std::to_string(row.attempts) + "/" + std::to_string(row.job->maxAttempts),
                 kAttempts);
    AppendColumn(out, row.nextTry ? std::string_view(tableTime(*row.nextTry)) : "-", kNext);
    AppendColumn(out, row.lastOutcome.empty() ? "-" : row.lastOutcome, kOutcome);
    AppendColumn(out, sjis::ToUtf8(row.job->number), kNumber);
    out += Origin(*row.job);
    out += '\n';
  }
  for (const std::string& path : list.unreadable) out += "unreadable: " + path + "\n";
  return out;
}

std::string FormatStatusJson(const JobList& list) {
  Json jobs = Json::array();
  for (const StatusRow& row : StatusRows(list)) jobs.push_back(JobObject(row));
  Json unreadable = Json::array();
  for (const std::string& path : list.unreadable) unreadable.push_back(AsUtf8(path));
  const Json status = {{"jobs", std::move(jobs)}, {"unreadable", std::move(unreadable)}};
  // Every text is UTF-8 by now; the replacing handler only makes sure that
  // nothing can throw.
  return status.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace beepline::queue
