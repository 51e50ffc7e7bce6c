/*
 * Turns an import request into vault::ImportOptions and runs vault::import_tree. The folder (raw
 * by default) and the link style are checked first and fail with code 2. The scaffold is made only
 * when the run is not a dry run. An index that cannot be opened brings a warning, and the import
 * goes on without one.
 */
#include "app/import.h"

#include "app/options.h"
#include "store/binding.h"
#include "store/index.h"
#include "util/quote.h"
#include "vault/writer.h"

namespace app {

Expected<ImportOutcome> import_notes(const Context& context, const ImportRequest& request,
                                     const Notices& notices) {
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  vault::ImportOptions options;
  options.source = request.source;
  options.folder = picked->value_or(notefile::Folder::Raw);
  options.dry_run = request.dry_run;
  options.update = request.update;
  if (request.links) {
    options.dialect = vault::parse_link_dialect(*request.links);
    if (!options.dialect) {
      return failure(
          "unknown link style " + util::quoted(*request.links) + " — use one of obsidian, dendron, markdown",
          2);
    }
  }
  const auto& root = context.places.vault_root;
  if (!options.dry_run) {
    // A dry run writes nothing, so it leaves the vault's folders as they are.
    if (auto r = vault::ensure_scaffold(root); !r) return failure(r.error());
  }
  auto index = store::open_for_vault(context.places.index_path, root);
  if (!index) {
    notices.warn(index.error().display() +
                 " — links are checked against the imported notes only; run `vorna quelm "
                 "reindex` once the index can be opened");
  }
  options.progress = notices.progress;
  // With a null index, links are checked against the imported notes only.
  auto report = vault::import_tree(root, index ? &*index : nullptr, options);
  if (!report) return failure(report.error());
  // The folder is returned as resolved, so Raw shows when none was named.
  return ImportOutcome{std::move(*report), options.folder};
}

}  // namespace app
