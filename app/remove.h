#pragma once
// Removing a note: the rm verb. The note goes to the vault's trash
// (`.trash/`, which is never indexed), never straight to deletion.
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"

namespace app {

struct RemoveRequest {
  std::string path;  // vault-relative
  bool dry_run = false;  // say what would happen, change nothing
};

struct RemoveResult {
  std::string path;  // the note, vault-relative
  std::string trashed;  // where it went (or would go), vault-relative
  // The notes whose links led to it and now lead nowhere, by path.
  std::vector<std::string> dangling;
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Fails with code 1 when the note does not exist or cannot be moved.
[[nodiscard]] Expected<RemoveResult> remove_note(const Context& context, const RemoveRequest& request);

}  // namespace app
