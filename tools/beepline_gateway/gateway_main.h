// The gateway's run: its settings made from the file and the options,
// checked, the store opened, the listeners started and run until an end
// signal.
#pragma once

#include <string>
#include <vector>

#include "gateway/settings.h"
#include "tools/beepline_gateway/options.h"

namespace beepline::tools {

// The settings file's [Gateway] overridden by options; false with the
// problems (each one line) when a value cannot be read.
bool MergeOptions(const GatewayOptions& options, gateway::GatewaySettings& settings,
                  std::vector<std::string>& problems);

// Why the configuration must not start (a listener beyond loopback without
// authentication or without a non-loopback allow entry, a certificate
// without a key...), or empty when it may.
std::string RefusalOf(const gateway::GatewaySettings& settings, bool hasToken, bool hasUsers);

// The whole run; returns the exit status.
int RunGateway(const GatewayOptions& options);

}  // namespace beepline::tools
