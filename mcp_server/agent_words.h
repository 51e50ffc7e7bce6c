#pragma once
// The operations' failures and warnings name the remedy a person at a
// terminal types ("run `vorna quelm list`", "--file"). An agent has tools
// and arguments instead: the MCP face words those remedies for it, and the
// command line keeps its own text.
#include <string>

namespace mcp_server {

// `message` with every remedy known to name a command line worded with the
// server's tools and their arguments; other text as it is.
std::string for_agent(std::string message);

}  // namespace mcp_server
