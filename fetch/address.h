#pragma once
// Which network addresses are public: the judgement behind refusing a
// redirect from a page on the internet into the local network.
#include <string_view>

namespace fetch {

// False for loopback, private (RFC 1918, unique-local), link-local (cloud
// metadata among them), shared, unspecified, multicast and reserved
// addresses, IPv4-mapped forms included, and for text that is no address.
bool is_public_address(std::string_view ip);

}  // namespace fetch
