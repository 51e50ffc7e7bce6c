#pragma once
// Tags as the index stores them (the `tags` column: the items joined by ", ",
// or the header value as written; the tags written in bodies in a table of
// their own) and the tag and folder filters of list and search. Tags
// compare exactly, case included, after trimming; a filter's tag also
// names the tags nested below it (`project` names `project/alpha`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/error.h"
#include "notefile/folder.h"
#include "store/index.h"

namespace store {

// The tags of a stored `tags` value: split at commas, trimmed, empty pieces
// dropped, each tag once, in order.
std::vector<std::string> split_tags(std::string_view stored);

struct TagCount {
  std::string tag;
  std::int64_t notes = 0;
};

// Every tag with the number of notes carrying it in its header or its body
// (#tag, inline_tag_rows.h), most used first, then by tag in byte order.
[[nodiscard]] notefile::Result<std::vector<TagCount>> tag_counts(Index& index);

}  // namespace store
