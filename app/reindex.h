#pragma once
// Re-deriving the index from the notes: the reindex verb.
#include "app/context.h"
#include "app/notices.h"
#include "store/reindex.h"

namespace app {

struct ReindexRequest {
  // Only what changed since the last run; otherwise a full rebuild, which
  // first sets a damaged index aside (and warns that it did).
  bool incremental = true;
};

[[nodiscard]] Expected<store::ReindexReport> reindex(const Context& context, const ReindexRequest& request,
                                                     const Notices& notices);

}  // namespace app
