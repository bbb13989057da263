// beepline-gateway's command line: the options that override the [Gateway]
// section of the settings file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace beepline::tools {

struct GatewayOptions {
  std::optional<std::string> ini;
  std::optional<std::string> snpp, http;  // [ADDR:]PORT
  std::vector<std::string> allow;         // CIDR, each --allow
  std::optional<std::string> tokenFile, usersFile, tlsCert, tlsKey;
};

// 0 with options filled, -1 after --help or --version (the program ends
// with 0), else the exit status after the reason on standard error.
int ParseGatewayArguments(int argc, char** argv, GatewayOptions& options);

}  // namespace beepline::tools
