#pragma once
// The links of one note that the index leaves unresolved after an import's
// reindex: what the import reports as dangling.
#include <functional>
#include <optional>
#include <string_view>

#include "notefile/error.h"
#include "store/index.h"
#include "store/sqlite.h"

namespace vault {

class UnresolvedLinks {
 public:
  explicit UnresolvedLinks(store::Index& index) : index_(index) {}

  // Calls `visit` with the target of each link of the note at `path` (a
  // body link, wikilink or Markdown, not a supersedes entry) that leads to
  // no note or file the index knows, in the note's order.
  [[nodiscard]] notefile::Result<void> each(std::string_view path,
                                            const std::function<void(std::string_view target)>& visit);

 private:
  store::Index& index_;
  std::optional<store::Statement> query_;  // prepared on the first call
};

}  // namespace vault
