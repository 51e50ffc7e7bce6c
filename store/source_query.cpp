/*
 * Looks up note paths by an exact source_url match, sorted by path. An empty url returns no paths
 * without querying, and rows whose path is not valid UTF-8 text are skipped.
 */
#include "store/source_query.h"

namespace store {

notefile::Result<std::vector<std::string>> notes_from_source(Index& index, std::string_view url) {
  std::vector<std::string> paths;
  if (url.empty()) return paths;
  auto q = index.connection().prepare("SELECT path FROM vault_notes WHERE source_url = ?1 ORDER BY path");
  if (!q) return std::unexpected(q.error());
  if (auto b = q->bind_all(url); !b) return std::unexpected(b.error());
  auto r = q->each_row([&](const Statement& row) {
    if (auto p = row.text_view(0)) paths.emplace_back(*p);
  });
  if (!r) return std::unexpected(r.error());
  return paths;
}

}  // namespace store
