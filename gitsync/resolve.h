#pragma once
// The merge policy: what happens to a path git could not merge by itself.
// No side's text is ever lost and no conflict marker is left in a note.
// - Both sides changed it (or both added it): ours stays in place and
//   theirs is written beside it as "<stem> (conflict <label>)<ext>"; a note
//   gets a line linking to that copy. `.gitignore` takes the union of lines.
// - One side deleted or renamed it away, the other edited it: the edit is
//   kept.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gitsync/git.h"

namespace gitsync {

struct Resolution {
  enum class Kept { both, ours, theirs, neither };
  std::string path;  // repository-relative
  Kept kept = Kept::both;
  std::string copy;  // the conflict copy written beside it (Kept::both), else empty
};

// Resolves every unmerged path of the merge in progress and stages the
// result; the merge is then ready to commit. `label` names the copies
// (the machine and the date, say).
[[nodiscard]] std::expected<std::vector<Resolution>, std::string> resolve_conflicts(const Git& git,
                                                                                    std::string_view label);

// "notes/a (conflict LABEL).md" for "notes/a.md"; `n` above 1 is added
// to the label to find a free name.
std::string conflict_copy_name(std::string_view path, std::string_view label, int n = 1);

// Whether a file name is that of a conflict copy.
bool is_conflict_copy(std::string_view name);

// The conflict copies standing in the vault (hidden directories are not
// entered), vault-relative and sorted: the conflicts still open.
std::vector<std::string> open_conflict_copies(const std::filesystem::path& root);

// The lines of `ours` followed by those of `theirs` not among them.
std::string union_lines(std::string_view ours, std::string_view theirs);

}  // namespace gitsync
