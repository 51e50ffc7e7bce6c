#pragma once
// Lexical path helpers: component splitting, component-wise comparison and
// normalisation. None of them consults the file system.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The components of a path: "/" for the root of an absolute path, then every
// name between separators. Repeated and trailing separators vanish, and so
// does every "." except a leading one of a relative path.
std::vector<std::string_view> components(std::string_view path);

// Component-wise equality («/a//b/» equals «/a/b»).
bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `base`'s components are a prefix of `p`'s (p == base included).
bool is_under(const std::filesystem::path& p, const std::filesystem::path& base);

// The components of `p` after `base` joined by "/", when `p` is under `base`
// ("" when they are equal); none otherwise.
std::optional<std::string> relative_under(const std::filesystem::path& p, const std::filesystem::path& base);

// Lexical normalisation: "." dropped, ".." removes the previous name (kept
// when there is none, so «../x» and "/.." stay), separators tidied. Symbolic
// links are not resolved.
std::filesystem::path normalize(const std::filesystem::path& p);

}  // namespace core
