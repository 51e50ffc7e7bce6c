// The HTTP transport's address and Origin checks.
#include "mcp_server/http.h"

#include <gtest/gtest.h>

namespace {

TEST(McpHttp, ParsesAddressAndPort) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;
  };
  for (const Case& c : std::vector<Case>{{"8080", "127.0.0.1", 8080},
                                         {"0.0.0.0:9000", "0.0.0.0", 9000},
                                         {"[::1]:7000", "::1", 7000},
                                         {"localhost:0", "localhost", 0},
                                         {"", nullptr, 0},
                                         {":80", nullptr, 0},
                                         {"host:", nullptr, 0},
                                         {"70000", nullptr, 0},
                                         {"80x", nullptr, 0}}) {
    const auto ep = mcp_server::parse_endpoint(c.text);
    if (!c.host) {
      ASSERT_FALSE(ep) << c.text;
      EXPECT_EQ(ep.error().code, 2);
      continue;
    }
    ASSERT_TRUE(ep) << c.text;
    EXPECT_EQ(ep->host, c.host);
    EXPECT_EQ(ep->port, c.port);
  }
}

TEST(McpHttp, AdmitsOnlyLoopbackOrigins) {
  for (const char* ok :
       {"", "http://localhost", "http://localhost:6274", "https://127.0.0.1:1", "http://[::1]:80"}) {
    EXPECT_TRUE(mcp_server::loopback_origin(ok)) << ok;
  }
  for (const char* bad :
       {"null", "http://evil.example", "http://localhost.evil.example", "http://127.0.0.1.nip.io",
        "http://localhost:80@evil.example", "file://", "http://[::1].evil", "http://localhost:"}) {
    EXPECT_FALSE(mcp_server::loopback_origin(bad)) << bad;
  }
}

}  // namespace
