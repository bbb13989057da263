// The gateway's settings: the [Gateway] section of BEEPLINE.INI (only read;
// the window keeps the section as it is), overridden by the command line.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/cidr.h"
#include "platform/profile/ini_document.h"
#include "queue/job.h"

namespace beepline::gateway {

using queue::TimeMs;

struct Listener {
  std::string address = "127.0.0.1";
  int port = 0;  // port 0: a free port
};

struct Limits {
  std::size_t snppLineMax = 512;
  TimeMs snppIdleMs = 60'000;
  int snppBadCommands = 10;
  int snppFailedLogins = 5;
  int sessionsTotal = 64;
  int sessionsPerAddress = 8;
  TimeMs httpHeaderDeadlineMs = 10'000;
  TimeMs httpReadTimeoutMs = 10'000;
  std::size_t httpBodyMax = 1 << 20;
  int maxRecipients = 16;
  std::size_t snppMessageMax = 4096;  // the bytes of one SNPP message (MESS or DATA)
};

struct GatewaySettings {
  std::optional<Listener> snpp, http;  // absent: that listener is off
  std::vector<Cidr> allow;
  std::string tokenFile, usersFile, tlsCert, tlsKey;
  std::map<std::string, std::string> aliases;       // ASCII id -> phone book name
  std::map<std::string, std::string> numericCodes;  // alias -> digit code set for a numeric pager
  bool rawNumbers = false;
  std::string messageTemplate;  // empty: the default template
  bool pageResolved = false;
  TimeMs duplicateWindowMs = 15 * 60'000;
  int hourlyLimit = 12;
  bool anonymousBeyondLoopback = false;
  Limits limits;
};

// "[ADDR:]PORT", "[V6ADDR]:PORT"; nullopt when it is none.
std::optional<Listener> ParseListener(std::string_view text);

// The settings of doc's [Gateway] section. A value that cannot be read adds
// a line to problems, naming the key; the caller refuses to start then.
GatewaySettings ReadGatewaySettings(const profile::IniDocument& doc,
                                    std::vector<std::string>& problems);

// Whether address is a loopback address ("127.0.0.1", "::1", "localhost").
bool IsLoopbackAddress(std::string_view address);

}  // namespace beepline::gateway
