#pragma once
// Moving or renaming a note and rewriting the links that led to it: the mv
// verb.
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "secrets/redact.h"

namespace app {

struct MoveRequest {
  std::string from;  // the note's vault-relative path
  std::string to;  // its new vault-relative path
  bool dry_run = false;  // plan only: say what would move and be rewritten
};

struct MoveResult {
  std::string from, to;  // as planned (normalised)
  // The notes whose links were (or, in a dry run, would be) rewritten.
  std::vector<std::string> rewritten;
  std::vector<secrets::SecretHit> hits;  // secrets redacted in the rewritten notes
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Fails with code 2 when a path is not a note's path; with code 1 when the
// move cannot be made or stops part way (the message says what is in place).
[[nodiscard]] Expected<MoveResult> move_note(const Context& context, const MoveRequest& request);

}  // namespace app
