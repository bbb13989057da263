/*
 * Decides who may use the gateway, first by socket address, then by bearer token or by user and
 * password. Secrets must be filled, by Load or its setters, before a check can succeed. Both
 * secret files pass through one reader that tests the open file's type, mode and size before it
 * takes any bytes. The checks change no member, so threads may run them together as long as nobody
 * loads or sets secrets meanwhile.
 */
#include "gateway/access.h"

#include <crypt.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "shared/text.h"

namespace beepline::gateway {
namespace {

// The most a secret file is read of: a token or a few hundred users.
constexpr std::size_t kMaxSecretFileBytes = 256 * 1024;

// A hash that no password gives, checked when the user is unknown so that
// an unknown user takes as long as a wrong password.
constexpr const char* kNoUserHash =
    "$6$beeplinenouser$"
    "Wc0pXh0BzJ6y4F2b7ZfQ1vUSz7a2k5G3Zl0mT7m5oYw0VqJX2d9i7nJ4pKQmGvGxS0N1pC2bQm1l9"
    "a0m3b5c7.";

bool Sha256(std::string_view text, unsigned char (&digest)[32]) {
  unsigned int length = 0;
  return EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) == 1 &&
         length == 32;
}

// The secret file's bytes after the safety check; false with the reason.
bool ReadSecretFile(const std::string& path, std::string& bytes, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // fstat asks about the open descriptor, not the path, so the file that is checked is the one
  // read below, even if the path is replaced in between.
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    problem = "cannot read " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = path + " is not a regular file";
    // Any group or other bit refuses the file: 0640 leaves 0040 under the mask, while 0600 and
    // 0400 leave nothing.
    ok = false;
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    problem = path +
              " can be read or written by others than its owner: it holds a secret "
              "(chmod 600 " +
              path + ")";
    ok = false;
  } else if (static_cast<std::size_t>(info.st_size) > kMaxSecretFileBytes) {
    problem = path + " is larger than a secret file can be";
    ok = false;
  }
  while (ok) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The size is tested again because the file can grow after fstat; the loop then stops within
    // one buffer of the limit.
    if (bytes.size() > kMaxSecretFileBytes) {
      problem = path + " is larger than a secret file can be";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

// Drops the "\r" that a CRLF line end leaves once the text is split at "\n".
std::string_view TrimLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimBlanks(line);
}

}  // namespace

// An empty allow list therefore admits loopback peers and nobody else.
bool Allowed(const GatewaySettings& settings, const sockaddr_storage& peer) {
  if (IsLoopbackPeer(peer)) return true;
  for (const Cidr& cidr : settings.allow) {
    if (cidr.Contains(peer)) return true;
  }
  return false;
}

// Reads the whole file and discards it, so a read error or an oversized file also gives false.
bool SecretFileSafe(const std::string& path, std::string& problem) {
  std::string bytes;
  return ReadSecretFile(path, bytes, problem);
}

// The token is stored before the users file is opened, so a false return can leave the object
// partly filled.
bool Secrets::Load(const std::string& tokenFile, const std::string& usersFile,
                   std::string& problem) {
  if (!tokenFile.empty()) {
    std::string bytes;
    if (!ReadSecretFile(tokenFile, bytes, problem)) return false;
    // Without a newline find gives npos, and substr then takes the whole file as the token line.
    const std::string_view token = TrimLine(std::string_view(bytes).substr(0, bytes.find('\n')));
    if (token.size() < 16) {
      problem = tokenFile + " holds no token of at least 16 characters on its first line";
      return false;
    }
    m_token = std::string(token);
  }
  if (!usersFile.empty()) {
    std::string bytes;
    if (!ReadSecretFile(usersFile, bytes, problem)) return false;
    std::string_view rest = bytes;
    int lineNumber = 0;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = TrimLine(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // Counts blank and "#" lines too, so the number in the message matches what an editor shows.
      ++lineNumber;
      if (line.empty() || line.front() == '#') continue;
      const std::size_t colon = line.find(':');
      // Refuses an empty user (":x"), a missing colon and an empty hash: in "ann:" the colon is at
      // 3 and the size is 4.
      if (colon == 0 || colon == std::string_view::npos || colon + 1 == line.size()) {
        problem = usersFile + " line " + std::to_string(lineNumber) + " is not USER:HASH";
        return false;
      }
      // A user listed twice keeps the later hash.
      m_users[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
    }
    if (m_users.empty()) {
      problem = usersFile + " holds no user";
      return false;
    }
  }
  return true;
}

// With no token loaded every bearer is refused, even an empty one.
bool Secrets::CheckBearer(std::string_view token) const {
  if (m_token.empty()) return false;
  // Digests of equal length, so that neither the token's length nor where
  // it differs shows in the time the compare takes.
  unsigned char given[32], wanted[32];
  if (!Sha256(token, given) || !Sha256(m_token, wanted)) return false;
  return CRYPTO_memcmp(given, wanted, sizeof given) == 0;
}

bool Secrets::CheckUser(std::string_view user, std::string_view password) const {
  const auto found = m_users.find(user);
  // The conditional yields a temporary string, which the reference keeps alive until the method
  // returns.
  const std::string& hash = found != m_users.end() ? found->second : std::string(kNoUserHash);
  // crypt_r reads a C string and would stop at the NUL, so "abc" followed by a NUL and more would
  // be checked as "abc".
  if (password.find('\0') != std::string_view::npos) return false;
  // Each call has its own work area, as crypt_r needs when several threads check passwords; it is
  // too large to put on a stack lightly.
  auto data = std::make_unique<crypt_data>();
  const std::string given(password);
  // The stored hash doubles as the setting: crypt_r takes the method and salt from its start and
  // returns a complete hash to compare.
  const char* result = crypt_r(given.c_str(), hash.c_str(), data.get());
  // A failed hash comes back as a string starting with "*".
  if (result == nullptr || result[0] == '*') return false;
  const std::size_t length = std::strlen(result);
  // The lengths are compared first so that the memory compare stays inside both strings.
  const bool same = length == hash.size() && CRYPTO_memcmp(result, hash.data(), length) == 0;
  // The user must also exist, so a match with the stand-by hash can't log anyone in.
  return same && found != m_users.end();
}

}  // namespace beepline::gateway
