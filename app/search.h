#pragma once
// Finding notes through the index: the search and list verbs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "store/index.h"
#include "store/word_suggestions.h"

namespace app {

struct SearchRequest {
  std::string query;
  // words: every word a prefix that must occur (the default); operators:
  // also "phrases", -word and NOT word, a OR b (store/search_syntax.h).
  store::QuerySyntax syntax = store::QuerySyntax::words;
  std::optional<std::string> folder;  // a folder's name
  std::vector<std::string> tags;  // every one must be on the note
  std::optional<std::string> limit;  // a count as given; 10 when absent
};

// Fails with code 2 on too many different words, only words to leave out,
// an unknown folder, a blank tag or a count that is not a positive number.
[[nodiscard]] Expected<std::vector<store::Hit>> search(const Context& context, const SearchRequest& request);

// The hits from the `offset`th on (at most the request's limit), and with
// `count` how many there are in all; fails as search does.
[[nodiscard]] Expected<store::HitPage> search_page(const Context& context, const SearchRequest& request,
                                                   std::int64_t offset, bool count);

// For a search that found nothing: the indexed words nearest to each of its
// words that no indexed word starts with.
[[nodiscard]] Expected<std::vector<store::Suggestion>> nearest_words(const Context& context,
                                                                     const SearchRequest& request);

struct ListRequest {
  std::optional<std::string> folder;
  std::vector<std::string> tags;
  std::optional<std::string> limit;  // a count as given; 20 when absent
};

// The most recently modified notes, newest first.
[[nodiscard]] Expected<std::vector<notefile::Note>> list(const Context& context, const ListRequest& request);
// The notes list gives from the `offset`th on, and with `count` how many
// there are in all.
[[nodiscard]] Expected<store::NotePage> list_page(const Context& context, const ListRequest& request,
                                                  std::int64_t offset, bool count);

}  // namespace app
