/*
 * Reads the [Gateway] section into a GatewaySettings that starts with the defaults of its struct,
 * so a missing or blank key leaves its default in place. ReadGatewaySettings takes the keys one
 * after another through small readers for numbers, flags and numbered keys. A value that cannot be
 * used adds a line to problems and reading goes on, so one run reports the bad values together.
 * ParseListener and IsLoopbackAddress need no document and work on a text alone.
 */
#include "gateway/settings.h"

#include <charconv>
#include <limits>

#include "shared/sjis.h"
#include "shared/text.h"
#include "shared/utf8.h"

namespace beepline::gateway {
namespace {

constexpr std::string_view kSection = "Gateway";
// Aliases and numeric codes are numbered keys, Alias1.. and NumericCode1..
constexpr int kMaxNumberedKeys = 100;

std::optional<long long> ParseNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80x" stops early and is refused, as are a leading "+" and
  // a value too big for long long. A minus sign is read, so callers check the range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A value of the section, blanks trimmed; nullopt when the key is missing.
std::optional<std::string> Value(const profile::IniDocument& doc, std::string_view key) {
  const std::optional<std::string_view> raw = doc.Find(kSection, key);
  // A missing key gives nullopt and a key without a value an empty string; most readers below
  // treat the two alike.
  if (!raw) return std::nullopt;
  return std::string(TrimBlanks(*raw));
}

// A whole number of the section between low and high into target.
template <typename T>
void ReadNumber(const profile::IniDocument& doc, std::string_view key, long long low,
                long long high, long long scale, T& target, std::vector<std::string>& problems) {
  const std::optional<std::string> value = Value(doc, key);
  if (!value || value->empty()) return;
  const std::optional<long long> number = ParseNumber(*value);
  // The bounds are in the unit of the file, before scaling, so the message names the numbers a
  // user may write.
  if (!number || *number < low || *number > high) {
    problems.push_back("[Gateway] " + std::string(key) + "=" + AsUtf8(*value) +
                       " is no whole number from " + std::to_string(low) + " to " +
                       std::to_string(high));
    return;
  }
  // Scaled after the range check: SnppIdleSeconds=60 with a scale of 1000 is stored as 60,000 ms.
  // T must hold high times scale.
  target = static_cast<T>(*number * scale);
}

void ReadFlag(const profile::IniDocument& doc, std::string_view key, bool& target,
              std::vector<std::string>& problems) {
  const std::optional<std::string> value = Value(doc, key);
  if (!value || value->empty()) return;
  if (*value == "1") {
    target = true;
  } else if (*value == "0") {
    target = false;
  } else {
    problems.push_back("[Gateway] " + std::string(key) + "=" + AsUtf8(*value) + " is not 0 or 1");
  }
}

bool IsAliasId(std::string_view id) {
  // The ASCII ranges are spelled out so that the locale plays no part. An id cannot contain a
  // colon, which lets ReadNumbered split at the first one.
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// "ID:VALUE" keys numbered from 1 into target.
void ReadNumbered(const profile::IniDocument& doc, std::string_view prefix,
                  std::map<std::string, std::string>& target, bool digitsOnly,
                  std::vector<std::string>& problems) {
  // Gaps are allowed: Alias1 and Alias3 are both read without an Alias2. A number above
  // kMaxNumberedKeys is not looked at.
  for (int i = 1; i <= kMaxNumberedKeys; ++i) {
    const std::string key = std::string(prefix) + std::to_string(i);
    const std::optional<std::string> value = Value(doc, key);
    if (!value || value->empty()) continue;
    // Later colons belong to the value: "ops:Duty: night" gives the id "ops" and the value "Duty:
    // night". Without a colon the id stays empty and fails the test below.
    const std::size_t colon = value->find(':');
    const std::string id = colon == std::string::npos ? std::string() : value->substr(0, colon);
    const std::string rest = colon == std::string::npos
                                 ? std::string()
                                 : std::string(TrimBlanks(value->substr(colon + 1)));
    bool ok = IsAliasId(id) && !rest.empty();
    if (ok && digitsOnly) {
      for (const char c : rest) ok = ok && c >= '0' && c <= '9';
    }
    if (!ok) {
      problems.push_back("[Gateway] " + key + "=" + AsUtf8(*value) +
                         " is not ID:" + (digitsOnly ? "DIGITS" : "NAME") +
                         " (an ID of ASCII letters, digits, \"-\", \"_\" and \".\")");
      continue;
    }
    // When an id is given twice, the key with the higher number wins.
    target[id] = rest;
  }
}

}  // namespace

std::optional<Listener> ParseListener(std::string_view text) {
  Listener listener;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The size test comes first because text[close + 1] must exist. In "[::1]:444" the bracket
    // closes at 4, so the address is the 3 characters from 1 and the port starts at 6.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    listener.address = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    listener.address = std::string(text.substr(0, colon));
    if (listener.address.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs []
    port = text.substr(colon + 1);
  }
  // Reached by ":444" and "[]:444": an address that is written must not be empty.
  if (listener.address.empty()) return std::nullopt;
  const std::optional<long long> number = ParseNumber(port);
  // A text that ends in its colon has an empty port, which ParseNumber refuses.
  if (!number || *number < 0 || *number > 65535) return std::nullopt;
  listener.port = static_cast<int>(*number);
  return listener;
}

bool IsLoopbackAddress(std::string_view address) {
  if (address == "localhost" || address == "::1") return true;
  const std::optional<Cidr> cidr = ParseCidr(address);
  // A text that ParseCidr cannot read counts as not loopback.
  return cidr && cidr->IsLoopback();
}

GatewaySettings ReadGatewaySettings(const profile::IniDocument& doc,
                                    std::vector<std::string>& problems) {
  GatewaySettings settings;
  for (const auto& [key, target] : {std::pair{"Snpp", &settings.snpp}, {"Http", &settings.http}}) {
    const std::optional<std::string> value = Value(doc, key);
    if (!value || value->empty()) continue;
    *target = ParseListener(*value);
    // After a failed parse the target is empty, which reads as "listener off"; the line in
    // problems is what tells the two cases apart.
    if (!*target) {
      problems.push_back("[Gateway] " + std::string(key) + "=" + AsUtf8(*value) +
                         " is not [ADDRESS:]PORT");
    }
  }
  if (const std::optional<std::string> allow = Value(doc, "Allow")) {
    std::string_view rest = *allow;
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of(" ,\t");
      const std::string_view item = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (item.empty()) continue;
      if (const std::optional<Cidr> cidr = ParseCidr(item)) {
        settings.allow.push_back(*cidr);
      } else {
        problems.push_back("[Gateway] Allow: " + AsUtf8(item) + " is no address block");
      }
    }
  }
  for (const auto& [key, target] : {std::pair{"TokenFile", &settings.tokenFile},
                                    {"UsersFile", &settings.usersFile},
                                    {"TlsCert", &settings.tlsCert},
                                    {"TlsKey", &settings.tlsKey}}) {
    // The paths are stored as written; the files are not opened here.
    if (const std::optional<std::string> value = Value(doc, key)) *target = *value;
  }
  ReadNumbered(doc, "Alias", settings.aliases, false, problems);
  ReadNumbered(doc, "NumericCode", settings.numericCodes, true, problems);
  ReadFlag(doc, "RawNumbers", settings.rawNumbers, problems);
  ReadFlag(doc, "PageResolved", settings.pageResolved, problems);
  ReadFlag(doc, "AnonymousBeyondLoopback", settings.anonymousBeyondLoopback, problems);
  // The template becomes UTF-8 here, while alias names stay in the CP932 of the file, the form in
  // which Resolve looks them up.
  if (const std::optional<std::string_view> raw = doc.Find(kSection, "Template")) {
    // The settings file is CP932, as the window writes it.
    settings.messageTemplate = sjis::ToUtf8(TrimBlanks(*raw));
  }
  constexpr long long kDay = 24 * 60 * 60;
  // Zero is accepted here, unlike for the limits below. 900 seconds would give 900,000 ms, the
  // same as the default.
  ReadNumber(doc, "DuplicateWindowSeconds", 0, 7 * kDay, 1000, settings.duplicateWindowMs,
             problems);
  ReadNumber(doc, "HourlyLimit", 1, 3600, 1, settings.hourlyLimit, problems);
  Limits& limits = settings.limits;
  ReadNumber(doc, "SnppLineMax", 64, 65536, 1, limits.snppLineMax, problems);
  ReadNumber(doc, "SnppIdleSeconds", 1, kDay, 1000, limits.snppIdleMs, problems);
  ReadNumber(doc, "SnppBadCommands", 1, 1000, 1, limits.snppBadCommands, problems);
  ReadNumber(doc, "SnppFailedLogins", 1, 1000, 1, limits.snppFailedLogins, problems);
  ReadNumber(doc, "SessionsTotal", 1, 10000, 1, limits.sessionsTotal, problems);
  // Not compared with SessionsTotal: when this one is larger, the total is reached first.
  ReadNumber(doc, "SessionsPerAddress", 1, 10000, 1, limits.sessionsPerAddress, problems);
  ReadNumber(doc, "HttpHeaderSeconds", 1, 3600, 1000, limits.httpHeaderDeadlineMs, problems);
  ReadNumber(doc, "HttpReadSeconds", 1, 3600, 1000, limits.httpReadTimeoutMs, problems);
  // The upper bound is 64 MiB, 67,108,864 bytes.
  ReadNumber(doc, "HttpBodyMax", 1024, 64LL << 20, 1, limits.httpBodyMax, problems);
  ReadNumber(doc, "MaxRecipients", 1, 1000, 1, limits.maxRecipients, problems);
  ReadNumber(doc, "SnppMessageMax", 16, 1 << 20, 1, limits.snppMessageMax, problems);
  return settings;
}

}  // namespace beepline::gateway
