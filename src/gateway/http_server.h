// The webhook listener: Alertmanager's and Grafana's notifications become
// queued pages over HTTP (or HTTPS when a certificate and key are given),
// with /healthz for the queue and /metrics for Prometheus.
//
//   POST /alertmanager/PAGER   Alertmanager's webhook body (version "4")
//   POST /grafana/PAGER        Grafana's webhook body (version "1")
//   GET  /healthz              200 while the queue can take jobs, else 503
//   GET  /metrics              the counters and queue gauges
//
// A 2xx answer means the page is a durable job (or a duplicate of one, or
// held back by the hourly limit and counted for its summary): the sender
// may forget it. Every other answer means nothing was queued. It only
// queues: the queue's runner sends.
//
// It is built on cpp-httplib; what that library leaves open is closed here:
// a total deadline for a request's headers (the library's read timeout is
// per read) and as long again for its body, a bound on the headers' size,
// sessions in all and per address, the allow list, and bodies without a
// Content-Length, which the library's payload cap does not hold (411).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gateway/access.h"
#include "gateway/intake.h"
#include "gateway/metrics.h"
#include "gateway/settings.h"

namespace beepline::gateway {

// The most bytes a request's line and headers may take together.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

class HttpGateway {
 public:
  // settings.http must be set; all four outlive the gateway.
  HttpGateway(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
              Metrics& metrics);
  ~HttpGateway();
  HttpGateway(const HttpGateway&) = delete;
  HttpGateway& operator=(const HttpGateway&) = delete;

  // Binds the listener (port 0: a free one); Port() then gives the real
  // port. False with the reason (a template that cannot be used, a
  // certificate or key that cannot be read, an address in use).
  bool Listen(std::string* reason);
  int Port() const;
  // Serves until Stop(); Stop() (from any thread)
  // lets the requests in flight finish, and Run returns once they have.
  // Summaries that the hourly limit still holds are queued before it
  // returns.
  void Run();
  void Stop();

  // The wall clock (milliseconds) of the duplicate window and the hourly
  // limit, and the length of the limit's hour; for tests, before Listen.
  void SetClock(std::function<TimeMs()> clock);
  void SetHourMs(TimeMs hourMs);

  class Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace beepline::gateway
