#pragma once
// Files whose paths hold a key (placed by hand or by another program): the
// index leaves them out, `audit` names them and `audit --fix` renames them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "store/index.h"

namespace vault {

struct KeyRename {
  std::string from;  // vault-relative, as shown (keys as placeholders)
  std::string to;  // the new vault-relative path; empty when not renamed
  std::string problem;  // why it was not renamed
};

// The path with every component that holds a key replaced by its neutral
// name (the key become the word "redacted").
std::string neutral_path(std::string_view rel);

// Renames each file of `paths` (vault-relative, spelt as on disk) to its
// neutral path, numbered ("-2", "-3", ...) past paths that are taken. A
// note moves as `mv` moves it: the links in other notes that led to it are
// rewritten to its new name and the index follows. Any other file is
// renamed without replacing anything. Directories the renames leave empty
// are removed when their names hold a key.
std::vector<KeyRename> rename_key_names(const std::filesystem::path& root, store::Index& index,
                                        const std::vector<std::string>& paths,
                                        disk::Disk& disk = disk::real());

}  // namespace vault
