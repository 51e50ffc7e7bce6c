/*
 * Hands an operation its index: the context's held index under its lock, or the file opened for
 * the vault for this call alone.
 */
#include "app/context.h"

#include "store/binding.h"

namespace app {

Expected<IndexLease> open_index(const Context& context) {
  if (context.held_index) {
    auto lock = context.held_index->lock();
    auto held = context.held_index->get();
    if (!held) return failure(held.error());
    return IndexLease(**held, std::move(lock));
  }
  auto own = store::open_for_vault(context.places.index_path, context.places.vault_root);
  if (!own) return failure(own.error());
  return IndexLease(std::move(*own));
}

}  // namespace app
