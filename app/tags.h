#pragma once
// Tags in use: the tags verb.
#include <vector>

#include "app/context.h"
#include "store/tags_query.h"

namespace app {

// Every tag with the number of notes carrying it, most used first.
[[nodiscard]] Expected<std::vector<store::TagCount>> tags(const Context& context);

}  // namespace app
