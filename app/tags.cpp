/*
 * Gives the tag counts the index holds, and turns a failure to open or read it into an error.
 */
#include "app/tags.h"

namespace app {

Expected<std::vector<store::TagCount>> tags(const Context& context) {
  auto opened = open_index(context);
  if (!opened) return std::unexpected(opened.error());
  auto counts = store::tag_counts(opened->get());
  if (!counts) return failure(counts.error());
  return std::move(*counts);
}

}  // namespace app
