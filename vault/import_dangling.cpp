#include "vault/import_dangling.h"

namespace vault {

notefile::Result<void> UnresolvedLinks::each(std::string_view path,
                                             const std::function<void(std::string_view target)>& visit) {
  if (!query_) {
    // As `links --unresolved` reads a link: unresolved when it has no
    // target path, or a note's path the index no longer holds.
    auto q = index_.connection().prepare(
        "SELECT l.dst_name FROM vault_links l WHERE l.src_path = ?1 AND l.kind = 'links_to' "
        "AND (l.dst_path = '' OR (substr(l.dst_path, -3) = '.md' "
        "AND NOT EXISTS (SELECT 1 FROM vault_notes n WHERE n.path = l.dst_path))) ORDER BY l.rowid");
    if (!q) return std::unexpected(q.error());
    query_.emplace(std::move(*q));
  }
  query_->reset();
  if (auto b = query_->bind(1, path); !b) return std::unexpected(b.error());
  return query_->each_row([&](const store::Statement& row) {
    if (auto target = row.text_view(0)) visit(*target);
  });
}

}  // namespace vault
