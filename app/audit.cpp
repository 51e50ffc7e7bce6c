#include "app/audit.h"

#include "store/index.h"
#include "store/reindex.h"

namespace app {

Expected<vault::AuditReport> audit(const Context& context, const AuditRequest& request,
                                   const Notices& notices) {
  const auto& root = context.places.vault_root;
  auto report = vault::audit_vault(root, request.fix);
  if (!report) return failure(report.error());
  if (!report->fixed.empty()) {
    // The index still holds the old text of the fixed notes.
    auto index = store::Index::open(context.places.index_path);
    auto refreshed = index ? store::reindex(root, *index, true)
                           : notefile::Result<store::ReindexReport>(std::unexpected(index.error()));
    if (!refreshed) {
      notices.warn(refreshed.error().display() +
                   " — the index may still show the fixed notes' secrets; run `vorna "
                   "quelm reindex --all`");
    }
  }
  return std::move(*report);
}

}  // namespace app
