#include "vault/capture.h"

#include "vault/index.h"
#include "vault/reindex.h"
#include "vault/writer.h"

namespace vault {

Result<Captured> capture(const std::filesystem::path& root, const std::filesystem::path& index_file,
                         const CaptureRequest& request) {
  if (auto made = ensure_scaffold(root); !made) return std::unexpected(made.error());
  auto written =
      write_note(root, request.folder, request.title, request.fields, request.body,
                 request.overwrite ? std::optional<std::string_view>(*request.overwrite) : std::nullopt);
  if (!written) return std::unexpected(written.error());
  Captured captured{std::move(written->path), std::move(written->hits), std::nullopt};
  if (auto index = Index::open(index_file); !index) {
    captured.index_warning = index.error().display();
  } else if (auto r = reindex_one(root, *index, captured.path); !r) {
    captured.index_warning = r.error().display();
  }
  return captured;
}

}  // namespace vault
