#pragma once
// Replacing several files, each atomically, with one flush to disk for the
// lot: every new text goes to a temporary file beside its target first
// (".{name}.tmp-{pid}", as write_atomic names it), the temporary files are
// flushed together, then each is renamed over its target, then each
// directory is flushed once.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "vault/error.h"

namespace vault {

struct BatchFile {
  std::filesystem::path target;
  std::string_view contents;
};

struct BatchFailure {
  VaultError error;
  std::size_t renamed = 0;  // the files (in order) already in place
};

// A failure before the renames leaves every target as it was and removes
// the temporary files. `after_rename` is called with the number of files in
// place after each rename.
std::expected<void, BatchFailure> write_batch(const std::vector<BatchFile>& files,
                                              const std::function<void(std::size_t)>& after_rename = {});

}  // namespace vault
