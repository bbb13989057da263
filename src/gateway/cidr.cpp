/*
 * Parses address blocks and compares them with peers' socket addresses. Both sides are brought to
 * one form, 16 bytes in network order plus a family flag, with an IPv4 address in the first four
 * bytes and zeros after it. ParseCidr also clears the bits past the prefix, so blocks can be
 * compared byte for byte and a match needs just the leading bits.
 */
#include "gateway/cidr.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace beepline::gateway {
namespace {

// The peer's address as 16 bytes (IPv4 in the first four, an IPv4-mapped
// IPv6 address taken as IPv4) and whether it is IPv6.
bool PeerBytes(const sockaddr_storage& peer, std::array<std::uint8_t, 16>& bytes, bool& v6) {
  bytes.fill(0);
  if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    std::memcpy(bytes.data(), &in.sin_addr, 4);
    v6 = false;
    return true;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    // An IPv6 socket that also takes IPv4 reports such a peer as ::ffff:a.b.c.d; its last four
    // bytes are the IPv4 address, which lets IPv4 blocks match it.
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      std::memcpy(bytes.data(), in6.sin6_addr.s6_addr + 12, 4);
      v6 = false;
    } else {
      std::memcpy(bytes.data(), in6.sin6_addr.s6_addr, 16);
      v6 = true;
    }
    return true;
  }
  // For another address family v6 is left unset, so callers must test the result first.
  return false;
}

bool PrefixMatches(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                   int prefix) {
  int whole = prefix / 8;
  if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  // Besides saving work, this keeps a /128 from indexing byte 16, one past the array.
  if (rest == 0) return true;
  // For a /20, two whole bytes are compared and rest is 4, so the mask is 0xF0 and the third
  // byte's upper half decides.
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (a[static_cast<std::size_t>(whole)] & mask) == (b[static_cast<std::size_t>(whole)] & mask);
}

}  // namespace

std::optional<Cidr> ParseCidr(std::string_view text) {
  Cidr cidr;
  std::string address(text);
  std::optional<int> prefix;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    address = std::string(text.substr(0, slash));
    const std::string_view digits = text.substr(slash + 1);
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill everything after the slash: "/" and "/24x" fail here, while "/-1"
    // parses and fails the range check below.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    prefix = value;
  }
  // inet_pton stops at a NUL and would ignore whatever follows it.
  if (address.find('\0') != std::string::npos) return std::nullopt;
  if (inet_pton(AF_INET, address.c_str(), cidr.bytes.data()) == 1) {
    cidr.v6 = false;
    cidr.prefix = prefix.value_or(32);
    // The range can be checked only once the family is known: /64 fits IPv6 but not IPv4.
    if (cidr.prefix < 0 || cidr.prefix > 32) return std::nullopt;
  } else if (inet_pton(AF_INET6, address.c_str(), cidr.bytes.data()) == 1) {
    cidr.v6 = true;
    cidr.prefix = prefix.value_or(128);
    if (cidr.prefix < 0 || cidr.prefix > 128) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The bits past the prefix count for nothing.
  for (int bit = cidr.prefix; bit < 128; ++bit) {
    cidr.bytes[static_cast<std::size_t>(bit / 8)] &=
        static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  }
  return cidr;
}

bool Cidr::Contains(const sockaddr_storage& peer) const {
  std::array<std::uint8_t, 16> peerBytes{};
  bool peerV6 = false;
  // Families must agree, so ::/0 matches no IPv4 peer; a prefix of 0 matches every peer of its own
  // family.
  if (!PeerBytes(peer, peerBytes, peerV6) || peerV6 != v6) return false;
  return PrefixMatches(bytes, peerBytes, prefix);
}

bool Cidr::IsLoopback() const {
  if (!v6) return bytes[0] == 127 && prefix >= 8;
  static const std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
  return prefix == 128 && bytes == kLoopback;
}

std::string Cidr::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
  return std::string(text) + "/" + std::to_string(prefix);
}

bool IsLoopbackPeer(const sockaddr_storage& peer) {
  std::array<std::uint8_t, 16> bytes{};
  bool v6 = false;
  if (!PeerBytes(peer, bytes, v6)) return false;
  if (!v6) return bytes[0] == 127;
  static const std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
  return bytes == kLoopback;
}

// An IPv4-mapped peer is written in dotted form, so the gateway's per-address session count sees
// one host under one key.
std::string PeerAddress(const sockaddr_storage& peer) {
  std::array<std::uint8_t, 16> bytes{};
  bool v6 = false;
  if (!PeerBytes(peer, bytes, v6)) return "unknown";
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
  return text;
}

}  // namespace beepline::gateway
