#include "fetch/address.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

namespace fetch {

namespace {

bool public_v4(const std::uint8_t* a) {
  const std::uint8_t b0 = a[0], b1 = a[1];
  if (b0 == 0 || b0 == 10 || b0 == 127) return false;  // this network, private, loopback
  if (b0 == 100 && (b1 & 0xC0) == 64) return false;  // shared address space 100.64/10
  if (b0 == 169 && b1 == 254) return false;  // link-local, cloud metadata
  if (b0 == 172 && (b1 & 0xF0) == 16) return false;  // 172.16/12
  if (b0 == 192 && b1 == 168) return false;  // 192.168/16
  if (b0 == 192 && b1 == 0 && a[2] == 0) return false;  // protocol assignments
  if (b0 == 198 && (b1 & 0xFE) == 18) return false;  // benchmarking 198.18/15
  if (b0 >= 224) return false;  // multicast and reserved
  return true;
}

}  // namespace

bool is_public_address(std::string_view ip) {
  const std::string text(ip);
  std::array<std::uint8_t, 16> a{};
  if (inet_pton(AF_INET, text.c_str(), a.data()) == 1) return public_v4(a.data());
  if (inet_pton(AF_INET6, text.c_str(), a.data()) != 1) return false;
  bool zero_prefix = true;
  for (int i = 0; i < 10; ++i) zero_prefix = zero_prefix && a[i] == 0;
  if (zero_prefix && a[10] == 0xFF && a[11] == 0xFF) return public_v4(a.data() + 12);  // ::ffff:a.b.c.d
  if (zero_prefix && a[10] == 0 && a[11] == 0) return false;  // ::, ::1, IPv4-compatible
  if ((a[0] & 0xFE) == 0xFC) return false;  // unique-local fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;  // link-local fe80::/10
  if (a[0] == 0xFF) return false;  // multicast
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false;  // documentation
  return true;
}

}  // namespace fetch
