#pragma once
// Links resolved as people write them, beside the title-and-stem rule:
// a link that rule leaves without a note goes, in this order, to the note
// whose front-matter alias answers to it (smallest path), to the note at
// the path it names (from the linking note's folder, then from the vault
// root, with or without ".md"), to the note whose file stem a "Note.md"
// names, to the note whose path ends in the folder path it names (smallest
// path), or to a file of the vault (an embed or attachment: by path as
// above, by the end of its path, or by file name anywhere). And the stored links a change of notes
// affects are resolved again, so no link waits for a full reindex.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

// Which rows are searched for links to notes that are gone: those pointing
// at the touched paths (every removed note must be among them), or every
// row (a full reindex, which also mends what other writers left).
enum class LinkScan { Touched, EveryRow };

// Resolves again, in one transaction of its own, the stored links that
// may have changed: every link without a target, every link to a note at
// `touched` (notes just written or removed: a retitled note may no longer
// answer, a removed one is gone), every link that a note at `touched` now
// answers to with a smaller path than its present target, and with
// EveryRow every link whose target note is gone.
[[nodiscard]] notefile::Result<void> refresh_links(const std::filesystem::path& root, Index& index,
                                                   const std::vector<std::string>& touched,
                                                   LinkScan scan = LinkScan::Touched);
// The same inside a transaction the caller holds open.
[[nodiscard]] notefile::Result<void> refresh_links_in_transaction(const std::filesystem::path& root,
                                                                  Index& index,
                                                                  const std::vector<std::string>& touched);
// Resolves again, inside a transaction the caller holds open, the stored
// links with these rowids.
[[nodiscard]] notefile::Result<void> refresh_link_rows(const std::filesystem::path& root, Index& index,
                                                       const std::vector<std::int64_t>& rowids);

// The notes one of whose front-matter aliases has the link key, by path.
[[nodiscard]] notefile::Result<std::vector<std::string>> alias_holders(Index& index, const std::string& key);

}  // namespace store
