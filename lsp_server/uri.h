#pragma once
// file: URIs and the paths they name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lsp_server {

// The absolute path of a file: URI (percent-escapes decoded); nothing for
// another scheme or a relative path.
std::optional<std::filesystem::path> path_of_uri(std::string_view uri);
// A file: URI for an absolute path, escaping all but unreserved characters
// and slashes.
std::string uri_of_path(const std::filesystem::path& path);

}  // namespace lsp_server
