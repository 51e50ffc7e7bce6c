#pragma once
// The MCP server over Streamable HTTP: JSON-RPC messages POSTed to /mcp,
// each answered in its response. Loopback by default; every request must
// carry the bearer token, and a browser's Origin must be a loopback one.
#include <functional>
#include <string>
#include <string_view>

#include "cli/fail.h"
#include "mcp/server.h"

namespace cli {

struct HttpEndpoint {
  std::string host = "127.0.0.1";
  int port = 0;
};

// "[ADDR:]PORT"; an IPv6 address in brackets ("[::1]:8080").
std::expected<HttpEndpoint, Fail> parse_endpoint(std::string_view text);

// Whether a request's Origin header value may reach the server: absent
// (not a browser) or a loopback origin.
bool loopback_origin(std::string_view origin);

// Serves until the process is stopped. `prepare` is applied to every
// outgoing message; `log_line` takes what is not sent to the client.
Outcome serve_http(mcp::Server& server, const HttpEndpoint& endpoint,
                   std::function<void(util::Json&)> prepare, std::function<void(std::string_view)> log_line);

}  // namespace cli
