#include "gateway/snpp_server.h"

namespace beepline::gateway {

struct SnppServer::Impl {};

SnppServer::SnppServer(const GatewaySettings&, const Secrets&, Intake&, Metrics&)
    : m_impl(std::make_unique<Impl>()) {}
SnppServer::~SnppServer() = default;
bool SnppServer::Listen(std::string* reason) {
  if (reason) *reason = "the SNPP listener is not built yet";
  return false;
}
void SnppServer::Run() {}
void SnppServer::Stop() {}

}  // namespace beepline::gateway
