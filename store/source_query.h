#pragma once
// Notes by the address they were clipped from (the `source_url` column).
#include <string>
#include <string_view>
#include <vector>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

// The paths of the notes whose stored source address is exactly `url`, by
// path.
[[nodiscard]] notefile::Result<std::vector<std::string>> notes_from_source(Index& index,
                                                                           std::string_view url);

}  // namespace store
