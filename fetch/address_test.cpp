// Public and non-public addresses, as a redirect is judged by them.
#include "fetch/address.h"

#include <gtest/gtest.h>

namespace {

TEST(Address, PublicAndNonPublic) {
  for (const char* ip : {"93.184.216.34", "8.8.8.8", "172.32.0.1", "100.128.0.1", "2606:4700::6810:85e5",
                         "::ffff:93.184.216.34"}) {
    EXPECT_TRUE(fetch::is_public_address(ip)) << ip;
  }
  for (const char* ip : {"127.0.0.1",
                         "127.8.9.10",
                         "10.1.2.3",
                         "172.16.0.1",
                         "172.31.255.255",
                         "192.168.1.1",
                         "169.254.169.254",
                         "100.64.0.1",
                         "0.0.0.0",
                         "224.0.0.1",
                         "255.255.255.255",
                         "::1",
                         "::",
                         "fc00::1",
                         "fd00:ec2::254",
                         "fe80::1",
                         "::ffff:127.0.0.1",
                         "::ffff:10.0.0.1",
                         "2001:db8::1",
                         "",
                         "not an address",
                         "127.0.0.1:80"}) {
    EXPECT_FALSE(fetch::is_public_address(ip)) << ip;
  }
}

}  // namespace
