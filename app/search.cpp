#include "app/search.h"

#include "app/options.h"
#include "store/index.h"

namespace app {

Expected<std::vector<store::Hit>> search(const Context& context, const SearchRequest& request) {
  if (const auto n = store::distinct_terms(store::tokens(request.query)).size(); n > store::kMaxSearchTerms) {
    return failure("too many search terms (" + std::to_string(n) + " different words; at most " +
                       std::to_string(store::kMaxSearchTerms) + ") — search for fewer words",
                   2);
  }
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  const auto tags = tag_filters(request.tags);
  if (!tags) return std::unexpected(tags.error());
  const auto limit = result_limit(request.limit, 10);
  if (!limit) return std::unexpected(limit.error());
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  store::Index& index = opened->get();
  auto hits = index.search(request.query, *limit, store::NoteFilter{*picked, *tags});
  if (!hits) return failure(hits.error());
  return std::move(*hits);
}

Expected<std::vector<notefile::Note>> list(const Context& context, const ListRequest& request) {
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  const auto tags = tag_filters(request.tags);
  if (!tags) return std::unexpected(tags.error());
  const auto limit = result_limit(request.limit, 20);
  if (!limit) return std::unexpected(limit.error());
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  store::Index& index = opened->get();
  auto notes = index.list(store::NoteFilter{*picked, *tags}, *limit);
  if (!notes) return failure(notes.error());
  return std::move(*notes);
}

}  // namespace app
