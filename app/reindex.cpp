#include "app/reindex.h"

#include "store/binding.h"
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
  const auto& root = context.places.vault_root;
  auto index = store::Index::open(index_file);
  if (!index) return failure(index.error());
  // Bound without filling: the run below fills an index that was dropped.
  auto bound = store::bind_to_vault(*index, root, {.fill = false, .limits = {}});
  if (!bound) return failure(bound.error());
  if (bound->found == store::Bound::Found::Other) {
    notices.warn("the index was " + store::other_vault_text(bound->previous_root));
  }
  store::ReindexLimits limits;
  limits.progress = notices.progress;
  auto report = store::reindex(root, *index, request.incremental, limits);
  if (!report) return failure(report.error());
  if (auto filled = store::mark_filled(*index, root); !filled) return failure(filled.error());
  return *report;
}

}  // namespace app
