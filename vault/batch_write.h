#pragma once
// Replacing several files, each atomically, with one flush to disk for the
// lot: every new text goes to a temporary file beside its target first
// (".{name}.tmp-{pid}", as write_atomic names it), the temporary files are
// flushed together, then each is renamed over its target, then each
// directory is flushed once. Every step goes through the `disk::Disk` given.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "notefile/error.h"

namespace vault {

struct BatchFile {
  std::filesystem::path target;
  std::string_view contents;
  bool fresh = false;  // a new name: put in place only if nothing stands there
};

struct BatchFailure {
  notefile::VaultError error;
  std::size_t renamed = 0;  // the files (in order) already in place
  int code = 0;  // the error number; EEXIST when something stood at a fresh target
};

// A failure before the renames leaves every target as it was and removes
// the temporary files; a failure at a rename leaves the files before it in
// place and removes the temporary files of the rest.
[[nodiscard]] std::expected<void, BatchFailure> write_batch(const std::vector<BatchFile>& files,
                                                            disk::Disk& disk = disk::real());

}  // namespace vault
