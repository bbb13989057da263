// beepline-gateway: pages from other machines, over SNPP and as webhooks,
// queued for the queue's runner. It only queues: it never opens the port.
//
//   beepline-gateway [--ini PATH] [--snpp [ADDR:]PORT] [--http [ADDR:]PORT]
//                    [--allow CIDR]... [--token-file PATH] [--users-file PATH]
//                    [--tls-cert PATH --tls-key PATH]
#include <csignal>

#include "tools/beepline_gateway/exit_status.h"
#include "tools/beepline_gateway/gateway_main.h"
#include "tools/beepline_gateway/options.h"

int main(int argc, char** argv) {
  using namespace beepline::tools;
  std::signal(SIGPIPE, SIG_IGN);
  GatewayOptions options;
  if (const int status = ParseGatewayArguments(argc, argv, options); status != 0) {
    return status < 0 ? kGatewayExitStopped : status;
  }
  return RunGateway(options);
}
