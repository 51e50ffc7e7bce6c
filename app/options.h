#pragma once
// Option values both front ends pass as text and every operation reads the
// same way: a folder's name, a count, a list of tags.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/failure.h"
#include "notefile/folder.h"

namespace app {

// The folder a name gives; nothing when no name is given; a usage failure
// (code 2) when it names no folder.
[[nodiscard]] Expected<std::optional<notefile::Folder>> folder_named(const std::optional<std::string>& name);

// A count of results: `raw` as a positive whole number (an optional sign,
// then digits), `fallback` when absent, else a usage failure naming -n.
[[nodiscard]] Expected<std::int64_t> result_limit(const std::optional<std::string>& raw,
                                                  std::int64_t fallback);

// A comma-separated list of tags, each trimmed, empty pieces dropped.
[[nodiscard]] std::vector<std::string> split_tags(std::string_view list);

// Tags to filter by, each trimmed and without a leading `#` (`--tag '#ml'`
// is `ml`); a blank one is a usage failure naming --tag.
[[nodiscard]] Expected<std::vector<std::string>> tag_filters(const std::vector<std::string>& given);

}  // namespace app
