#pragma once
// Finding notes through the index: the search and list verbs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "store/index.h"

namespace app {

struct SearchRequest {
  std::string query;
  std::optional<std::string> folder;  // a folder's name
  std::vector<std::string> tags;  // every one must be on the note
  std::optional<std::string> limit;  // a count as given; 10 when absent
};

// Fails with code 2 on too many different words, an unknown folder, a
// blank tag or a count that is not a positive number.
[[nodiscard]] Expected<std::vector<store::Hit>> search(const Context& context, const SearchRequest& request);

struct ListRequest {
  std::optional<std::string> folder;
  std::vector<std::string> tags;
  std::optional<std::string> limit;  // a count as given; 20 when absent
};

// The most recently modified notes, newest first.
[[nodiscard]] Expected<std::vector<notefile::Note>> list(const Context& context, const ListRequest& request);

}  // namespace app
