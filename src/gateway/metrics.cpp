/*
 * Counts the gateway's events and renders them as Prometheus text. The plain totals are atomics;
 * refusals are kept in a map by reason, which needs the mutex because entries are added while the
 * gateway runs. Render reads the counters one after another, so its figures need not belong to the
 * same instant, and takes the queue's gauges from the caller instead of asking the queue.
 */
#include "gateway/metrics.h"

#include <cstdio>

namespace beepline::gateway {
namespace {

// A label value in the exposition format: backslash, quote and line feed
// escaped.
std::string LabelValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '"') {
      value += "\\\"";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

// name and help are written unescaped, so they must hold no line feed or backslash.
void Counter(std::string& out, const char* name, const char* help, long long value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" + name +
         " " + std::to_string(value) + "\n";
}

void Gauge(std::string& out, const char* name, const char* help, const std::string& value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + " " +
         value + "\n";
}

}  // namespace

void Metrics::Received() { ++m_received; }
void Metrics::Duplicate() { ++m_duplicate; }
void Metrics::Queued(int n) { m_queued += n; }
void Metrics::Suppressed() { ++m_suppressed; }
void Metrics::AuthFailure() { ++m_authFailures; }

void Metrics::Refused(std::string_view reason) {
  const std::lock_guard lock(m_mutex);
  // The map's std::less<> allows a look-up by string_view, so a string is built just for the first
  // refusal of a reason.
  const auto found = m_refused.find(reason);
  if (found != m_refused.end()) {
    ++found->second;
  } else {
    m_refused.emplace(std::string(reason), 1);
  }
}

std::string Metrics::Render(const Intake::Gauges& gauges) const {
  std::string out;
  Counter(out, "beepline_gateway_received_total", "Pages received.", m_received);
  Counter(out, "beepline_gateway_duplicate_total", "Pages that were duplicates of queued ones.",
          m_duplicate);
  Counter(out, "beepline_gateway_queued_total", "Jobs queued.", m_queued);
  Counter(out, "beepline_gateway_suppressed_total", "Pages held back by the hourly limit.",
          m_suppressed);
  // Written once and ahead of the loop, because the samples of all reasons share one HELP and
  // TYPE; Counter would repeat them for each reason.
  out +=
      "# HELP beepline_gateway_refused_total Pages refused, by reason.\n"
      "# TYPE beepline_gateway_refused_total counter\n";
  {
    const std::lock_guard lock(m_mutex);
    for (const auto& [reason, count] : m_refused) {
      out += "beepline_gateway_refused_total{reason=\"" + LabelValue(reason) + "\"} " +
             std::to_string(count) + "\n";
    }
  }
  Counter(out, "beepline_gateway_auth_failures_total", "Failed authentications.", m_authFailures);
  Gauge(out, "beepline_gateway_jobs_waiting", "Jobs queued or waiting for a retry.",
        std::to_string(gauges.waiting));
  char age[64];
  // Three decimals keep the milliseconds: an age of 1.5 is shown as 1.500.
  std::snprintf(age, sizeof age, "%.3f", gauges.oldestDueAgeSeconds);
  Gauge(out, "beepline_gateway_oldest_due_job_age_seconds",
        "How long the oldest due job has waited.", age);
  Gauge(out, "beepline_gateway_runner_holds_queue", "1 when a runner holds the queue.",
        gauges.runnerHolds ? "1" : "0");
  return out;
}

}  // namespace beepline::gateway
