/*
 * Returns the index a verb reads: the one lent by the active capture call when it holds one,
 * otherwise the index file opened for this call alone.
 */
#include "cli/open_index.h"

#include "cli/io.h"
#include "vault/held_index.h"
#include "vault/location.h"

namespace cli {

vault::Result<OpenIndex> open_index() {
  if (const Capture* call = active_capture(); call && call->index) {
    auto held = call->index->get();
    if (!held) return std::unexpected(held.error());
    return OpenIndex(**held);
  }
  auto own = vault::Index::open(vault::index_path());
  if (!own) return std::unexpected(own.error());
  return OpenIndex(std::move(*own));
}

}  // namespace cli
