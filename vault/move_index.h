#pragma once
// The index's side of a move: the moved note and the rewritten notes stored
// again, and the stored targets of other notes' links that the move changes
// resolved again, in one transaction. It reads the rows the move can touch
// through the link indexes, never every row.
#include <filesystem>

#include "notefile/error.h"
#include "store/index.h"
#include "vault/move.h"

namespace vault {

// After the files of `plan` are in place; `croot` is the canonical vault root.
[[nodiscard]] notefile::Result<void> index_move(const std::filesystem::path& croot, store::Index& index,
                                                const MovePlan& plan);

}  // namespace vault
