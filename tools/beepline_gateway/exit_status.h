// beepline-gateway's exit statuses.
#pragma once

namespace beepline::tools {

enum GatewayExit {
  kGatewayExitStopped = 0,   // stopped cleanly (SIGTERM, SIGINT)
  kGatewayExitUsage = 1,     // usage, or a configuration it refuses to start with
  kGatewayExitSettings = 2,  // the settings file cannot be read
  kGatewayExitQueue = 7,     // the queue's store cannot be used
};

}  // namespace beepline::tools
