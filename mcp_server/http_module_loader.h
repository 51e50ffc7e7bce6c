#pragma once
// Finding and loading the HTTP server module (see httpd/http_module.h),
// which the program opens only when it serves MCP over HTTP.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "httpd/http_module.h"

namespace mcp_server {

// The running program's own file with links resolved (the quelm-clip link
// gives vorna-quelm), or empty when the system does not tell.
std::filesystem::path running_program();

// Where the module is looked for, in order, for a program at `program`:
// beside it (the build tree), then in ../lib/vorna-quelm (an installation).
std::vector<std::filesystem::path> http_module_paths(const std::filesystem::path& program);

// The entry point of the first of `paths` that exists (the last when none
// does), or one line naming that file and why it did not load. The module
// stays loaded.
std::expected<QuelmHttpServeFn, std::string> load_http_module(
    const std::vector<std::filesystem::path>& paths);

}  // namespace mcp_server
