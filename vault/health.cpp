#include "vault/health.h"

#include <sys/stat.h>

#include <algorithm>

#include "vault/folder.h"
#include "vault/index.h"
#include "vault/notes_parse.h"

namespace vault {

namespace {

bool is_dir(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Health check_health(const std::filesystem::path& root, const std::filesystem::path& index_file) {
  Health h;
  if (is_dir(root)) h.notes_on_disk = static_cast<std::int64_t>(note_paths(root).size());
  if (auto index = Index::open(index_file)) {
    if (auto n = index->count()) {
      h.notes_indexed = *n;
    } else {
      h.index_error = n.error().display();
    }
  } else {
    h.index_error = index.error().display();
  }
  // Opening the index may have made directories, the root among them.
  h.root_exists = is_dir(root);
  h.scaffolded = h.root_exists && std::all_of(kFolders.begin(), kFolders.end(), [&](Folder folder) {
                   return is_dir(root / std::string(folder_dir(folder)));
                 });
  h.index_exists = is_file(index_file);
  return h;
}

}  // namespace vault
