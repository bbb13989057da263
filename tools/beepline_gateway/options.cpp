#include "tools/beepline_gateway/options.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "shared/version.h"
#include "tools/beepline_gateway/exit_status.h"

namespace beepline::tools {
namespace {

constexpr const char* kUsage =
    "usage: beepline-gateway [--ini PATH] [--snpp [ADDR:]PORT] [--http [ADDR:]PORT] [--allow "
    "CIDR]... [--token-file PATH] [--users-file PATH] [--tls-cert PATH --tls-key PATH]\n"
    "       beepline-gateway --help | --version\n"
    "\n"
    "Takes pages from other machines over SNPP (RFC 1861) and as webhooks, and\n"
    "queues them for the queue's runner (beepline-send --run-queue). It never\n"
    "opens the port.\n"
    "\n"
    "  --ini PATH          the settings file (default: the program's own)\n"
    "  --snpp [ADDR:]PORT  listen for SNPP (ADDR defaults to 127.0.0.1; port 0: a free one)\n"
    "  --http [ADDR:]PORT  listen for webhooks, /healthz and /metrics\n"
    "  --allow CIDR        peers beyond loopback that may connect (repeatable)\n"
    "  --token-file PATH   the webhooks' bearer token (a file only its owner can read)\n"
    "  --users-file PATH   USER:HASH lines of crypt(3) hashes, for SNPP LOGI and HTTP basic\n"
    "  --tls-cert PATH     HTTPS certificate (with --tls-key)\n"
    "  --tls-key PATH      HTTPS private key\n"
    "\n"
    "Every option is also a key of the settings file's [Gateway] section (Snpp, Http,\n"
    "Allow, TokenFile, UsersFile, TlsCert, TlsKey); the option wins. A listener\n"
    "beyond loopback needs authentication and an --allow beyond loopback.\n"
    "Once listening it prints \"snpp ADDR:PORT\" and \"http ADDR:PORT\".\n"
    "Exit status: 0 stopped, 1 usage or a refused configuration, 2 settings file,\n"
    "7 the queue cannot be used.\n";

int UsageError(const std::string& text) {
  std::fprintf(stderr, "beepline-gateway: %s\nTry 'beepline-gateway --help'.\n", text.c_str());
  return kGatewayExitUsage;
}

}  // namespace

int ParseGatewayArguments(int argc, char** argv, GatewayOptions& options) {
  struct Valued {
    const char* name;
    std::optional<std::string>* target;
  };
  const Valued valued[] = {{"--ini", &options.ini},
                           {"--snpp", &options.snpp},
                           {"--http", &options.http},
                           {"--token-file", &options.tokenFile},
                           {"--users-file", &options.usersFile},
                           {"--tls-cert", &options.tlsCert},
                           {"--tls-key", &options.tlsKey}};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (arg == "--version") {
      std::printf("beepline-gateway %s\n", BEEPLINE_VERSION);
      return -1;
    }
    // --name=value as well as --name value.
    std::string name(arg);
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = std::string(arg.substr(0, eq));
      inlineValue = std::string(arg.substr(eq + 1));
    }
    const auto value = [&](std::string& out) {
      if (inlineValue) {
        out = *inlineValue;
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool known = false;
    for (const Valued& option : valued) {
      if (name != option.name) continue;
      known = true;
      if (*option.target) return UsageError(name + " is given twice");
      std::string text;
      if (!value(text)) return UsageError(name + " needs a value");
      *option.target = text;
    }
    if (name == "--allow") {
      known = true;
      std::string text;
      if (!value(text)) return UsageError("--allow needs a value");
      options.allow.push_back(text);
    }
    if (!known) return UsageError("unknown argument '" + std::string(arg) + "'");
  }
  return 0;
}

}  // namespace beepline::tools
