#include "store/health.h"

#include <algorithm>

#include "notefile/folder.h"
#include "notefile/notes_parse.h"
#include "store/binding.h"
#include "store/index.h"
#include "store/index_health.h"
#include "util/file_kind.h"

namespace store {

using util::is_dir;

bool is_scaffolded(const std::filesystem::path& root) {
  return std::all_of(notefile::kFolders.begin(), notefile::kFolders.end(), [&](notefile::Folder folder) {
    return is_dir(root / std::string(notefile::folder_dir(folder)));
  });
}

Health check_health(const std::filesystem::path& root, const std::filesystem::path& index_file) {
  Health h;
  if (is_dir(root)) h.notes_on_disk = static_cast<std::int64_t>(notefile::note_paths(root).size());
  if (auto index = Index::open(index_file)) {
    if (auto n = index->count()) {
      h.notes_indexed = *n;
      // Only reported: the next command that opens the index for this
      // vault rebuilds it.
      if (auto binding = read_binding(*index); binding && *binding && !names_vault(**binding, root)) {
        h.bound_elsewhere = (*binding)->root;
        h.notes_indexed = 0;
      }
      // A damaged index does not agree with the vault whatever it counts.
      if (auto damage = index_damage(index_file, {}); damage && *damage) {
        h.index_error =
            "index: damaged (" + **damage + ") \xE2\x80\x94 run `vorna quelm reindex --all` to rebuild it";
        h.notes_indexed = 0;
      }
    } else {
      h.index_error = n.error().display();
    }
  } else {
    h.index_error = index.error().display();
  }
  // Opening the index may have made directories, the root among them.
  h.root_exists = is_dir(root);
  h.scaffolded = h.root_exists && is_scaffolded(root);
  h.index_exists = util::is_regular_file(index_file);
  return h;
}

}  // namespace store
