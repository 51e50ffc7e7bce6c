/*
 * Compares and rewrites paths lexically, without touching the filesystem, by splitting them into
 * components. A leading "/" becomes its own component, repeated slashes collapse, and "." is
 * dropped except as the first component of a relative path. Equality, prefix tests and the
 * relative remainder all compare these component lists byte for byte. normalize additionally folds
 * ".." against the preceding component.
 */
#include "core/paths.h"

namespace core {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // The leading slash becomes the "/" component and the run of slashes after it is consumed, so
  // "//a" gives {"/", "a"}.
  if (!path.empty() && path[0] == '/') {
    out.push_back(path.substr(0, 1));
    while (i < path.size() && path[i] == '/') ++i;
  }
  // "." is kept only as the very first component of a relative path, so "./a//b/." gives {".",
  // "a", "b"} while "/./a" gives {"/", "a"}.
  bool first = out.empty();
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    // Empty parts, left by repeated or trailing slashes, are dropped.
    if (!part.empty() && (part != "." || first)) out.push_back(part);
    first = false;
    i = end;
    while (i < path.size() && path[i] == '/') ++i;
  }
  return out;
}

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The comparison is lexical only: "a//b/" equals "a/b", but "./a" differs from "a", and links
  // are not resolved.
  return components(a.native()) == components(b.native());
}

namespace {

// True when `base` is a component-wise prefix of `p`.
bool strip_prefix(const std::vector<std::string_view>& p, const std::vector<std::string_view>& base) {
  // A base with more components can never be a prefix.
  if (base.size() > p.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (p[i] != base[i]) return false;
  }
  return true;
}

}  // namespace

bool is_under(const std::filesystem::path& p, const std::filesystem::path& base) {
  return strip_prefix(components(p.native()), components(base.native()));
}

std::optional<std::string> relative_under(const std::filesystem::path& p, const std::filesystem::path& base) {
  const auto pc = components(p.native());
  const auto bc = components(base.native());
  // For example, p "/x/y/z" under base "/x" gives "y/z". A p equal to base gives an empty string,
  // and an unrelated p gives none.
  if (!strip_prefix(pc, bc)) return std::nullopt;
  std::string out;
  for (std::size_t i = bc.size(); i < pc.size(); ++i) {
    // The remaining components are rejoined with single slashes.
    if (!out.empty()) out += '/';
    out += pc[i];
  }
  return out;
}

std::filesystem::path normalize(const std::filesystem::path& p) {
  std::vector<std::string_view> result;
  // "." components are dropped, and ".." removes the previous component when that is an ordinary
  // name.
  for (std::string_view c : components(p.native())) {
    if (c == ".") continue;
    if (c == "..") {
      // ".." cannot climb past the root or cancel another "..", so "../a/../.." becomes "../.."
      // and "/.." stays "/..".
      const bool removable = !result.empty() && result.back() != "/" && result.back() != "..";
      if (removable) {
        result.pop_back();
      } else {
        result.push_back(c);
      }
      continue;
    }
    result.push_back(c);
  }
  std::string out;
  for (std::string_view c : result) {
    // No separator is added after the root, so {"/", "a"} joins to "/a" rather than "//a"; an
    // empty result gives an empty path.
    if (!out.empty() && out != "/") out += '/';
    out += c;
  }
  return std::filesystem::path(out);
}

}  // namespace core
