// The SNPP listener (RFC 1861, levels 1 and 2): one thread, one poll loop,
// non-blocking sockets; each session is a small state machine
// (snpp_session.h), so a slow or silent peer holds nothing but its own
// buffers.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "gateway/access.h"
#include "gateway/intake.h"
#include "gateway/metrics.h"
#include "gateway/settings.h"

namespace beepline::gateway {

class SnppServer {
 public:
  SnppServer(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
             Metrics& metrics);
  ~SnppServer();
  SnppServer(const SnppServer&) = delete;
  SnppServer& operator=(const SnppServer&) = delete;

  // Binds settings.snpp; Port() then gives the real port. False with the
  // reason.
  bool Listen(std::string* reason);
  int Port() const { return m_port; }
  // Serves until Stop(): then every session is told 421 and closed, a
  // transaction whose SEND is being stored first finishing.
  void Run();
  // From any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_port = 0;
};

}  // namespace beepline::gateway
