#pragma once
// What never travels: the lines sync keeps in the vault's `.gitignore`.
// Temporary files of the note writer, the trash (a per-machine undo), and
// the index with its side files when it lies inside the vault.
#include <optional>
#include <string>
#include <string_view>

namespace gitsync {

// `existing` with every line sync needs appended when missing; the text
// unchanged when all are there. `index` is the index's path relative to the
// vault when it lies inside it.
std::string with_ignore_lines(std::string_view existing, const std::optional<std::string>& index);

// A path as a `.gitignore` line matching that one file from the root:
// a leading slash, and the pattern characters escaped.
std::string literal_pattern(std::string_view path);

}  // namespace gitsync
