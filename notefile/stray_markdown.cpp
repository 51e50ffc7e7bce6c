/*
 * Lists the Markdown files of a vault that lie outside every folder directory. The tree walk hands
 * each entry to the callback with its parent's tag as prefix. A directory returns its relative
 * path plus "/" as its tag, and returns nothing when it must not be entered. Files return nothing;
 * strays are collected as a side effect and sorted at the end.
 */
#include "notefile/stray_markdown.h"

#include <algorithm>
#include <optional>

#include "notefile/folder.h"
#include "util/walk.h"

namespace notefile {

namespace {

bool is_folder_dir(std::string_view rel) {
  return std::any_of(kFolders.begin(), kFolders.end(), [&](Folder f) { return folder_dir(f) == rel; });
}

}  // namespace

std::vector<std::string> stray_markdown(const std::filesystem::path& root) {
  std::vector<std::string> found;
  // The tag of a directory is its vault-relative path plus "/" (empty for
  // the root).
  util::walk_tree(root, std::string(), false,
                  [&](const util::DirEntry& e, const std::string& prefix) -> std::optional<std::string> {
                    // An empty or dot-led name is skipped, and a hidden directory gets no tag, so
                    // nothing under ".trash" or ".obsidian" is met.
                    if (e.name.empty() || e.name.front() == '.') return std::nullopt;
                    std::string rel = prefix + std::string(e.name);
                    if (e.is_dir) {
                      // Folder directories and Tools get no tag, so their files never reach the
                      // stray check.
                      if (is_folder_dir(rel) || rel == "Tools") return std::nullopt;
                      return rel + "/";
                    }
                    // The suffix test is case-sensitive, so "upper.MD" is not listed. A path that
                    // folder_from_relative_path maps to a folder counts as a note.
                    if (e.name.size() > 3 && e.name.ends_with(".md") && rel != "VAULT.md" &&
                        !folder_from_relative_path(rel)) {
                      found.push_back(std::move(rel));
                    }
                    return std::nullopt;
                  });
  // The result is in byte order whatever order the walk met the entries in.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace notefile
