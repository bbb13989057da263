// Who may use the gateway: the allow list of address blocks, and the secrets
// a peer proves itself with (a bearer token, users with crypt(3) hashes).
#pragma once

#include <sys/socket.h>

#include <map>
#include <string>
#include <string_view>

#include "gateway/cidr.h"
#include "gateway/settings.h"

namespace beepline::gateway {

// Whether peer may connect: loopback always, else an address in one of
// settings.allow.
bool Allowed(const GatewaySettings& settings, const sockaddr_storage& peer);

// The secrets, loaded from the token file and the users file. A file that
// others than its owner can read (or write) is refused: it would not be a
// secret.
class Secrets {
 public:
  // Loads the files that are named (an empty path: none). False with the
  // reason in problem.
  bool Load(const std::string& tokenFile, const std::string& usersFile, std::string& problem);

  bool CheckBearer(std::string_view token) const;  // constant time (CRYPTO_memcmp)
  bool CheckUser(std::string_view user, std::string_view password) const;  // crypt(3) hashes
  bool HasToken() const { return !m_token.empty(); }
  bool HasUsers() const { return !m_users.empty(); }

  // For tests and callers that hold the secrets already.
  void SetToken(std::string token) { m_token = std::move(token); }
  void SetUser(std::string user, std::string hash) { m_users[std::move(user)] = std::move(hash); }

 private:
  std::string m_token;
  std::map<std::string, std::string, std::less<>> m_users;  // user -> crypt(3) hash
};

// Whether the file at path may hold a secret: a regular file that neither
// its group nor others can read or write. False with the reason.
bool SecretFileSafe(const std::string& path, std::string& problem);

}  // namespace beepline::gateway
