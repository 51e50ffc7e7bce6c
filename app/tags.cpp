#include "app/tags.h"

namespace app {

Expected<std::vector<vault::TagCount>> tags(const Context& context) {
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  auto counts = vault::tag_counts(opened->get());
  if (!counts) return failure(counts.error());
  return std::move(*counts);
}

}  // namespace app
