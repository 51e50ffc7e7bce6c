/*
 * Picks the directories that the machine-layer scan walks. expand_root expands a leading "~/" and
 * then normalises the path lexically. default_roots collects candidates as component vectors in a
 * set ordered by ByComponents, which merges duplicates and sorts them. It then keeps the
 * candidates that are existing directories and drops any that lie under another kept one.
 */
#include "graph/roots.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/paths.h"
#include "util/file_kind.h"

namespace graph {

namespace fs = std::filesystem;

namespace {

fs::path tilde(std::string_view value, const fs::path& home) {
  // Only the "~/" prefix expands; "~" and "~user/x" are returned unchanged, and with an empty home
  // "~/x" becomes "x".
  if (value.starts_with("~/")) return home / fs::path(std::string(value.substr(2)));
  return fs::path(std::string(value));
}

using Components = std::vector<std::string>;

fs::path join(const Components& c) {
  std::string out;
  for (const auto& part : c) {
    // No separator is added after the root component, so ["/", "a"] joins to "/a" and not "//a".
    if (!out.empty() && out != "/") out += '/';
    out += part;
  }
  return fs::path(out);
}

// Path order: component by component, the root before any name.
struct ByComponents {
  bool operator()(const Components& a, const Components& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const std::string& x, const std::string& y) {
                                          // The root marker sorts before any name, and two markers
                                          // compare equal.
                                          if (x == "/" || y == "/") return x == "/" && y != "/";
                                          return x < y;
                                        });
  }
};

Components components_of(const fs::path& p) {
  const auto parts = core::components(p.native());
  return Components(parts.begin(), parts.end());
}

}  // namespace

fs::path expand_root(std::string_view value, const fs::path& home) {
  return core::normalize(tilde(value, home));
}

std::vector<fs::path> default_roots(const fs::path& home, const core::FleetIndex& fleet) {
  std::set<Components, ByComponents> candidates;
  candidates.insert(components_of(home / "work" / "poly-repo"));
  for (const auto& project : fleet.projects) {
    for (const auto& root : project.roots) {
      // Turns a root such as "~/work/a/x" into components, and the parent is taken below. The set
      // merges repeated parents, as with ~/work/a/x and ~/work/a/y/.
      Components c = components_of(tilde(root, home));
      // A lone name or the file system root has no parent worth scanning.
      if (c.size() < 2) continue;
      c.pop_back();
      candidates.insert(std::move(c));
    }
  }
  std::vector<fs::path> kept;
  for (const auto& c : candidates) {
    fs::path p = join(c);
    // Candidates that are missing, or that are files, are dropped here.
    if (util::is_dir(p)) kept.push_back(std::move(p));
  }
  std::vector<fs::path> roots;
  for (const auto& p : kept) {
    // A path is dropped when another, distinct kept path contains it; the path_equal check stops a
    // path from counting as nested in itself.
    const bool nested = std::any_of(kept.begin(), kept.end(), [&](const fs::path& other) {
      return !core::path_equal(p, other) && core::is_under(p, other);
    });
    if (!nested) roots.push_back(p);
  }
  return roots;
}

}  // namespace graph
