/*
 * Builds the `.gitignore` lines sync needs and merges them into the existing text with
 * union_lines, so lines already present are not repeated; the index path and its -wal, -shm and
 * -journal side files are escaped so git matches each as one literal file from the vault's root.
 */
#include "gitsync/ignore.h"

#include <vector>

#include "gitsync/resolve.h"

namespace gitsync {

std::string literal_pattern(std::string_view path) {
  std::string out = "/";
  for (const char c : path) {
    if (c == '*' || c == '?' || c == '[' || c == '\\' || c == '!' || c == '#' || c == ' ') out += '\\';
    out += c;
  }
  return out;
}

std::string with_ignore_lines(std::string_view existing, const std::optional<std::string>& index) {
  std::string wanted = "# vorna-quelm sync: what never travels\n.*.tmp-*\n/.trash/\n";
  if (index) {
    for (const char* side : {"", "-wal", "-shm", "-journal"}) wanted += literal_pattern(*index + side) + "\n";
  }
  return union_lines(existing, wanted);
}

}  // namespace gitsync
