/*
 * Converts between file: URIs and filesystem paths. path_of_uri drops the scheme and any host,
 * percent-decodes the rest and refuses embedded NULs; uri_of_path percent-encodes every byte
 * outside the unreserved set and the slash.
 */
#include "lsp_server/uri.h"

#include "notefile/markdown_links.h"

namespace lsp_server {

std::optional<std::filesystem::path> path_of_uri(std::string_view uri) {
  if (!uri.starts_with("file://")) return std::nullopt;
  std::string_view rest = uri.substr(7);
  // A host part ("localhost") before the path.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(slash);
  const std::string path = notefile::percent_decode(rest);
  // A NUL decoded from %00 cannot be part of a filesystem path, so such a URI gives nothing.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

std::string uri_of_path(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path.generic_string()) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      // Each escaped byte becomes two uppercase hex digits, high half first: a space (0x20) gives
      // %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace lsp_server
