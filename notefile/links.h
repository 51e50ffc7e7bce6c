#pragma once
// Wikilinks in note bodies and the resolver that maps link names to the
// vault-relative paths of the notes they mean.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace notefile {

// The distinct link targets of a Markdown body, trimmed, in order of first
// appearance (distinct by link key). Lines inside ``` fences are skipped.
std::vector<std::string> wikilinks(std::string_view body);

// A wikilink target with its link key, made once where the link is found.
struct WikilinkTarget {
  std::string name;
  std::string key;
};
// The targets wikilinks() gives, in the same order, each with its key.
std::vector<WikilinkTarget> wikilink_targets(std::string_view body);

// The link key of a name: lower-cased, hyphens as spaces, white space runs
// collapsed to one space, no space at either end.
std::string normalize_link_name(std::string_view name);

// The file stem of a vault-relative path (last component without its last
// extension), invalid UTF-8 replaced; nothing when the path has none.
std::optional<std::string> path_stem(std::string_view rel_path);

// The link keys a note answers to: the key of its title, then the key of
// its file stem when that differs (the empty key for a path without a stem).
std::vector<std::string> note_link_keys(std::string_view path, std::string_view title);

// Whether a name's link key is `key`; an ASCII name is compared without
// building its key.
bool link_key_is(std::string_view name, std::string_view key);
// Whether the file stem of a vault-relative path has the link key `key`
// (the empty key for a path without a stem), as note_link_keys reads it.
bool stem_key_is(std::string_view rel_path, std::string_view key);

// Maps link keys to the smallest path whose title or file stem answers to
// the key. Notes may be offered in any order. A default-made resolver keeps
// every key.
class Resolver {
 public:
  // An empty resolver that keeps only the given keys: notes answering to
  // other keys are not stored, and names with other keys resolve to "".
  // Offered the same notes, it resolves the wanted keys as one keeping
  // every key would.
  static Resolver for_keys(std::unordered_set<std::string> keys);

  // Offers one note by its title key and its file-stem key.
  void add(std::string_view path, std::string_view title);
  // Whether the resolver keeps the key (always, unless built for keys).
  bool wants(const std::string& key) const;
  // Keeps one more key from now on; notes offered earlier must be offered
  // again for it to resolve.
  void want(std::string key);
  // Whether the resolver keeps no key at all.
  bool wants_nothing() const { return restricted_ && wanted_.empty(); }

  // The path of the note the name means, or the empty text.
  std::string resolve(std::string_view name) const;
  // The same for a name whose link key is already known.
  std::string resolve_key(const std::string& key) const;

 private:
  // Offers the key of a name (a title or a file stem).
  void offer_name(std::string_view name, std::string_view path);
  // Offers the key held in scratch_.
  void offer_scratch(std::string_view path);
  bool restricted_ = false;
  std::string scratch_;  // the key being offered, reused between calls
  std::unordered_set<std::string> wanted_;
  std::unordered_map<std::string, std::string> by_key_;
};

}  // namespace notefile
