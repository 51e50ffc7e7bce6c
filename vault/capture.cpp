#include "vault/capture.h"

#include <algorithm>
#include <optional>
#include <string>

#include "notefile/folder.h"
#include "store/binding.h"
#include "store/index.h"
#include "store/reindex.h"
#include "vault/writer.h"

namespace vault {

namespace {

// Why the index will never hold a note written at this vault-relative path
// (its walk reads only .md files without a leading dot in their path,
// under the folder directories spelt exactly); nothing when it will.
std::optional<std::string> outside_the_index(std::string_view path) {
  if (!notefile::folder_from_relative_path(path)) {
    return std::string(path) +
           " is outside the folders the index reads: +Inbox, Raw, Wiki/Summaries, Wiki/Concepts, "
           "Wiki/Entities, Doctrine, spelt with this letter case";
  }
  bool hidden = false;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && path[at] == '.') hidden = true;
    at = end + 1;
  }
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (hidden || name.size() <= 3 || !name.ends_with(".md")) {
    return std::string(path) +
           " is not a note file the index reads: a .md name with no leading dot in the path";
  }
  return std::nullopt;
}

}  // namespace

notefile::Result<Captured> capture(const std::filesystem::path& root, const std::filesystem::path& index_file,
                                   const CaptureRequest& request) {
  if (auto made = ensure_scaffold(root); !made) return std::unexpected(made.error());
  auto written =
      write_note(root, request.folder, request.title, request.fields, request.body,
                 request.overwrite ? std::optional<std::string_view>(*request.overwrite) : std::nullopt);
  if (!written) return std::unexpected(written.error());
  Captured captured{std::move(written->path), std::move(written->hits), std::nullopt};
  if (auto outside = outside_the_index(captured.path)) {
    captured.index_warning = std::move(outside);
  } else if (auto index = store::open_for_vault(index_file, root); !index) {
    captured.index_warning = index.error().display();
  } else if (auto r = store::reindex_one(root, *index, captured.path); !r) {
    captured.index_warning = r.error().display();
  }
  return captured;
}

}  // namespace vault
