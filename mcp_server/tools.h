#pragma once
// The vault as an MCP server: tools that run the application's operations
// and return their results, and the notes as resources under `vault:` URIs.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places.h"
#include "mcp/server.h"

namespace mcp_server {

// Where the server's own log lines go: a level and a message.
using McpLog = std::function<void(std::string_view level, std::string_view message)>;

// The tools and resources of the vault at `places`. `scan_roots`: the roots
// `graph` scans (empty: the default roots).
[[nodiscard]] mcp::Handlers vault_mcp_handlers(app::Places places,
                                               std::vector<std::filesystem::path> scan_roots, McpLog log);

// A vault-relative path as a `vault:` URI (bytes outside the URI's
// unreserved and path characters percent-encoded), and back.
std::string vault_uri(std::string_view rel);
std::optional<std::string> vault_path_of(std::string_view uri);

}  // namespace mcp_server
