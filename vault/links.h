#pragma once
// Wikilinks in note bodies and the resolver that maps link names to the
// vault-relative paths of the notes they mean.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vault {

// The distinct link targets of a Markdown body, trimmed, in order of first
// appearance (distinct by link key). Lines inside ``` fences are skipped.
std::vector<std::string> wikilinks(std::string_view body);

// The link key of a name: lower-cased, hyphens as spaces, white space runs
// collapsed to one space, no space at either end.
std::string normalize_link_name(std::string_view name);

// The file stem of a vault-relative path (last component without its last
// extension), invalid UTF-8 replaced; nothing when the path has none.
std::optional<std::string> path_stem(std::string_view rel_path);

// Maps link keys to the smallest path whose title or file stem answers to
// the key.
class Resolver {
 public:
  static Resolver build(const std::vector<std::pair<std::string, std::string>>& path_titles);
  // The path of the note the name means, or the empty text.
  std::string resolve(std::string_view name) const;

 private:
  void offer(std::string key, const std::string& path);
  std::map<std::string, std::string> by_key_;
};

}  // namespace vault
