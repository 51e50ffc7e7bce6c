// The HTTP transport's address and Origin checks.
#include "mcp_server/http.h"

#include <gtest/gtest.h>

namespace {

// A null host marks a refusal, and every refusal must carry code 2. Cases cover a bare port
// keeping the default host, bracket stripping, an empty host before the colon, an empty port, a
// port above 65535 and trailing junk.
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

// The refused cases are names that merely start with a loopback name, a userinfo trick, a non-http
// scheme, a bracketed address followed by more text, and a colon with no port.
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

TEST(McpHttp, AdmitsOnlyLoopbackOrBoundHosts) {
  struct Case {
    const char* host;
    const char* bound;
    bool admitted;
  };
  for (const Case& c : std::vector<Case>{{"", "127.0.0.1", true},
                                         {"localhost", "127.0.0.1", true},
                                         {"LocalHost:8080", "127.0.0.1", true},
                                         {"127.0.0.1:8080", "127.0.0.1", true},
                                         {"127.1.2.3", "127.0.0.1", true},
                                         {"[::1]:8080", "::1", true},
                                         {"box.lan:8080", "box.lan", true},
                                         {"192.168.1.5:80", "192.168.1.5", true},
                                         {"192.168.1.5:80", "0.0.0.0", false},
                                         {"evil.example", "127.0.0.1", false},
                                         {"localhost.evil.example", "127.0.0.1", false},
                                         {"127.0.0.1.nip.io", "127.0.0.1", false},
                                         {"127.0.0.256", "127.0.0.1", false},
                                         {"localhost:80x", "127.0.0.1", false},
                                         {"localhost:", "127.0.0.1", false},
                                         {"[::1", "::1", false},
                                         {":8080", "127.0.0.1", false}}) {
    EXPECT_EQ(mcp_server::allowed_host(c.host, c.bound), c.admitted) << c.host << " bound " << c.bound;
  }
}

// Outer spaces are trimmed from the token; an empty token, a missing space or another scheme
// yields nothing.
TEST(McpHttp, ReadsTheBearerSchemeInAnyCase) {
  for (const char* ok : {"Bearer tok", "bearer tok", "BEARER tok", "Bearer   tok  "}) {
    const auto token = mcp_server::bearer_token(ok);
    ASSERT_TRUE(token) << ok;
    EXPECT_EQ(*token, "tok") << ok;
  }
  for (const char* bad : {"", "tok", "Basic tok", "Bearer", "Bearer ", "Bearertok", "Bearers tok"}) {
    EXPECT_FALSE(mcp_server::bearer_token(bad)) << bad;
  }
}

}  // namespace
