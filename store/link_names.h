#pragma once
// The names a note answers to as a link target: its title, its file stem
// and its front-matter aliases, as link keys. A run that wrote or removed
// a few notes looks again only at the links one of those names may reach.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

// Calls `visit` with the path and the link key of every front-matter alias
// of the stored notes: every note's, or only those at `paths` when given.
notefile::Result<void> for_each_alias(Index& index,
                                      const std::function<void(std::string_view, std::string_view)>& visit,
                                      const std::vector<std::string>* paths = nullptr);

class AnsweredNames {
 public:
  // The names the stored notes at `paths` answer to now (a path with no
  // stored note answers to none).
  static notefile::Result<AnsweredNames> of(Index& index, const std::vector<std::string>& paths);

  bool empty() const { return keys_.empty(); }
  const std::unordered_set<std::string>& keys() const { return keys_; }
  // Whether a link written as `name` may reach one of the notes: by its
  // key, or by the last part of a path it names (with or without ".md"),
  // which the path, file-name and folder-suffix rules need to match.
  bool may_reach(std::string_view name) const;

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace store
