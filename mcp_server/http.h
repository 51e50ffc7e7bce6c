#pragma once
// The MCP server over Streamable HTTP: JSON-RPC messages POSTed to /mcp,
// each answered in its response, requests in parallel. Loopback by default;
// every request must carry the bearer token, a browser's Origin must be a
// loopback one and the Host a loopback name or the bound address (against
// DNS rebinding). An initialize opens a session (Mcp-Session-Id); requests
// without one are served outside any session.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/failure.h"
#include "mcp/server.h"

namespace mcp_server {

struct HttpEndpoint {
  std::string host = "127.0.0.1";
  int port = 0;
};

// "[ADDR:]PORT"; an IPv6 address in brackets ("[::1]:8080").
[[nodiscard]] app::Expected<HttpEndpoint> parse_endpoint(std::string_view text);

// Whether a request's Origin header value may reach the server: absent
// (not a browser) or a loopback origin.
bool loopback_origin(std::string_view origin);

// Whether a request's Host header names this server: absent, a loopback
// name or address, or `bound` (the address listened on), with any port.
bool allowed_host(std::string_view host, std::string_view bound);

// The token of an Authorization header in the Bearer scheme (the scheme's
// name in any case), or nothing.
std::optional<std::string_view> bearer_token(std::string_view authorization);

// The variable a user sets to choose the bearer token.
inline constexpr const char* kTokenVariable = "VORNA_QUELM_MCP_TOKEN";

// Serves until the process is stopped. `token`: the bearer token the user
// chose (kTokenVariable); one is made and announced when none or empty.
// `prepare` is applied to every outgoing message; `log_line` takes what is
// not sent to the client.
[[nodiscard]] app::Expected<void> serve_http(mcp::Server& server, const HttpEndpoint& endpoint,
                                             const std::optional<std::string>& token,
                                             std::function<void(util::Json&)> prepare,
                                             std::function<void(std::string_view)> log_line);

}  // namespace mcp_server
