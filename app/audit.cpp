#include "app/audit.h"

#include <filesystem>

#include "store/ambiguous_links.h"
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
  // Names several notes answer to, as the index knows the links; an index
  // not made yet is not made by an audit.
  std::error_code ec;
  if (std::filesystem::exists(context.places.index_path, ec)) {
    auto index = open_index(context);
    auto ambiguous =
        index ? store::ambiguous_targets(index->get(), std::nullopt)
              : notefile::Result<std::vector<store::AmbiguousTarget>>(std::vector<store::AmbiguousTarget>{});
    if (!index) notices.warn(index.error().message + " — ambiguous link names are not listed");
    if (ambiguous) {
      report->ambiguous = std::move(*ambiguous);
    } else {
      notices.warn(ambiguous.error().display() + " — ambiguous link names are not listed");
    }
  }
  return std::move(*report);
}

}  // namespace app
