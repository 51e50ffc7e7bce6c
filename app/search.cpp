/*
 * Checks a search or list request and then reads one page of results from the index. The search
 * and list functions are search_page and list_page called at offset 0 without a total. search_page
 * first rejects a query with too many terms or with only words to leave out. Then narrowed checks
 * the folder, the tags and the count, giving 10 hits for a search and 20 notes for a list when no
 * count is given. The index is opened only after every check passes.
 */
#include "app/search.h"

#include "app/options.h"
#include "store/index.h"

namespace app {

namespace {

// The checked folder and tags, joined into one index filter, and the count of results to return.
struct Narrowed {
  store::NoteFilter filter;
  std::int64_t limit;
};

// The folder, the tags and the count of a search or a list, read in that
// order so that the first bad one is the one reported.
Expected<Narrowed> narrowed(const std::optional<std::string>& folder, const std::vector<std::string>& tags,
                            const std::optional<std::string>& limit, std::int64_t fallback) {
  auto picked = folder_named(folder);
  if (!picked) return std::unexpected(picked.error());
  auto filters = tag_filters(tags);
  if (!filters) return std::unexpected(filters.error());
  const auto count = result_limit(limit, fallback);
  if (!count) return std::unexpected(count.error());
  return Narrowed{store::NoteFilter{*picked, std::move(*filters)}, *count};
}

}  // namespace

Expected<std::vector<store::Hit>> search(const Context& context, const SearchRequest& request) {
  // Offset 0 with no total gives just the first page, so at most the request's limit of hits.
  auto page = search_page(context, request, 0, false);
  if (!page) return std::unexpected(page.error());
  return std::move(page->hits);
}

Expected<store::HitPage> search_page(const Context& context, const SearchRequest& request,
                                     std::int64_t offset, bool count) {
  // Terms are counted before anything else, so an overlong query fails with code 2 even when its
  // folder is unknown too.
  if (const auto n = store::query_terms(request.query, request.syntax).size(); n > store::kMaxSearchTerms) {
    return failure("too many search terms (" + std::to_string(n) + " different words; at most " +
                       std::to_string(store::kMaxSearchTerms) + ") — search for fewer words",
                   2);
  }
  // A query such as "-survey", where every word is excluded, has nothing to match and fails here.
  if (store::match_plan(request.query, request.syntax).only_excluded) {
    return failure(
        "a search needs a word to find, not only words to leave out — try `vorna quelm search --syntax "
        "\"laws -survey\"`",
        2);
  }
  const auto narrow = narrowed(request.folder, request.tags, request.limit, 10);
  if (!narrow) return std::unexpected(narrow.error());
  // Opening comes last, so a bad request fails without touching the index.
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  auto page =
      opened->get().search_page(request.query, offset, narrow->limit, narrow->filter, request.syntax, count);
  if (!page) return failure(page.error());
  return std::move(*page);
}

Expected<std::vector<store::Suggestion>> nearest_words(const Context& context, const SearchRequest& request) {
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  // Unlike search_page, this does no check on the term count or on excluded-only queries.
  auto words = store::nearest_words(opened->get(), store::query_terms(request.query, request.syntax));
  if (!words) return failure(words.error());
  return std::move(*words);
}

Expected<std::vector<notefile::Note>> list(const Context& context, const ListRequest& request) {
  auto page = list_page(context, request, 0, false);
  if (!page) return std::unexpected(page.error());
  return std::move(page->notes);
}

Expected<store::NotePage> list_page(const Context& context, const ListRequest& request, std::int64_t offset,
                                    bool count) {
  const auto narrow = narrowed(request.folder, request.tags, request.limit, 20);
  if (!narrow) return std::unexpected(narrow.error());
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  auto page = opened->get().list_page(narrow->filter, offset, narrow->limit, count);
  if (!page) return failure(page.error());
  return std::move(*page);
}

}  // namespace app
