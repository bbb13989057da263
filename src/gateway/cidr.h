// An address block of an allow list ("192.0.2.0/24", "2001:db8::/32", or a
// bare address for one host), compared with a peer's socket address.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace beepline::gateway {

struct Cidr {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4: the first four
  int prefix = 0;                        // bits that must match

  bool Contains(const sockaddr_storage& peer) const;
  bool IsLoopback() const;
  std::string ToString() const;
  bool operator==(const Cidr&) const = default;
};

// The block of text, or nullopt when it is no address or its prefix is out
// of range. Bits beyond the prefix are cleared.
std::optional<Cidr> ParseCidr(std::string_view text);

// Whether peer is a loopback address (127.0.0.0/8, ::1, or IPv4-mapped
// loopback).
bool IsLoopbackPeer(const sockaddr_storage& peer);

// The peer's address as text ("127.0.0.1", "::1"), for logs and origins.
std::string PeerAddress(const sockaddr_storage& peer);

}  // namespace beepline::gateway
