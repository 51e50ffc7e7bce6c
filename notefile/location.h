#pragma once
// How a vault-relative path becomes a real path without leaving the vault.
#include <filesystem>
#include <string>
#include <string_view>

#include "notefile/error.h"

namespace notefile {

namespace fs = std::filesystem;

// The canonical absolute form of the root; NoVault when it cannot be had.
Result<fs::path> canonical_root(const fs::path& root);
// Accepts a relative path of ordinary names and `.` components only.
Result<void> reject_traversal(std::string_view path);
// An existing regular file inside the vault, canonical.
Result<fs::path> resolve_note(const fs::path& root, std::string_view rel);
// Where a file inside the vault may be created or replaced; refused (see
// reject_key_in_name) when the path holds a key or a placeholder.
Result<fs::path> resolve_new_note(const fs::path& root, std::string_view rel);
// No file name the program writes holds a key or a secret placeholder: an
// Io error naming the path as it is shown (keys as placeholders) otherwise.
Result<void> reject_key_in_name(std::string_view rel);
// The whole UTF-8 text of an existing note.
Result<std::string> read_note(const fs::path& root, std::string_view rel);

// True when `inner` lies within `outer` (both canonical), compared by whole
// path components.
bool lies_within(const fs::path& inner, const fs::path& outer);

}  // namespace notefile
