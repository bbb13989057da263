// The gateway's counters, shown in the Prometheus text format. Thread-safe.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "gateway/intake.h"

namespace beepline::gateway {

// Holds the gateway's running totals, which several threads may raise while another renders them:
// atomics serve the plain totals, and a mutex the refusal map.
class Metrics {
 public:
  void Received();
  void Duplicate();
  void Queued(int n = 1);
  void Suppressed();
  void Refused(std::string_view reason);
  void AuthFailure();
  std::string Render(const Intake::Gauges& gauges) const;

 private:
  std::atomic<long long> m_received{0}, m_duplicate{0}, m_queued{0}, m_suppressed{0},
      m_authFailures{0};
  // Mutable so that the const Render can lock it; it guards m_refused alone.
  mutable std::mutex m_mutex;
  std::map<std::string, long long, std::less<>> m_refused;
};

}  // namespace beepline::gateway
