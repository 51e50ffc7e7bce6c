#include "app/audit.h"

#include <filesystem>

#include "store/ambiguous_links.h"
#include "store/binding.h"
#include "store/index.h"
#include "store/reindex.h"

namespace app {

namespace {

// Counts the files below the trash and their bytes (links not followed).
void measure_trash(const std::filesystem::path& root, vault::AuditReport& report) {
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(root / ".trash", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const auto size = it->file_size(ec);
    if (ec) continue;
    ++report.trash_files;
    report.trash_bytes += size;
  }
}

}  // namespace

Expected<vault::AuditReport> audit(const Context& context, const AuditRequest& request,
                                   const Notices& notices) {
  const auto& root = context.places.vault_root;
  // A fix renames notes whose names hold a key, which rewrites the links
  // the index knows of.
  auto index = request.fix ? store::open_for_vault(context.places.index_path, root)
                           : notefile::Result<store::Index>(std::unexpected(notefile::VaultError::index("")));
  auto report = vault::audit_vault(root, request.fix, index ? &*index : nullptr);
  if (!report) return failure(report.error());
  if (!report->fixed.empty() || !report->renamed.empty()) {
    // The index still holds the old text of the fixed notes.
    auto refreshed = index ? store::reindex(root, *index, true)
                           : notefile::Result<store::ReindexReport>(std::unexpected(index.error()));
    if (!refreshed) {
      notices.warn(refreshed.error().display() +
                   " — the index may still show the fixed notes' secrets; run `vorna "
                   "quelm reindex --all`");
    }
  }
  measure_trash(root, *report);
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
