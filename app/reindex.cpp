#include "app/reindex.h"

#include "store/index_health.h"

namespace app {

Expected<store::ReindexReport> reindex(const Context& context, const ReindexRequest& request,
                                       const Notices& notices) {
  const auto& index_file = context.places.index_path;
  if (!request.incremental) {
    // A full rebuild re-derives everything, so a damaged index (corrupt
    // pages, tables of another shape) is set aside and built afresh. A
    // check that cannot run leaves the file to the open below.
    if (auto moved = store::set_aside_damaged_index(index_file); moved && *moved) notices.warn(**moved);
  }
  auto index = store::Index::open(index_file);
  if (!index) return failure(index.error());
  store::ReindexLimits limits;
  limits.progress = notices.progress;
  auto report = store::reindex(context.places.vault_root, *index, request.incremental, limits);
  if (!report) return failure(report.error());
  return *report;
}

}  // namespace app
