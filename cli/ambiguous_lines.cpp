/*
 * Writes one tab-separated line for each extra note in a target's also list; a target with an
 * empty list adds nothing.
 */
#include "cli/ambiguous_lines.h"

#include "cli/io.h"

namespace cli {

std::string ambiguous_lines(const std::vector<store::AmbiguousTarget>& targets) {
  std::string text;
  for (const auto& t : targets) {
    for (const auto& other : t.also) {
      text += "ambiguous\t" + field(t.name) + "\t" + field(t.path) + "\t" + field(other) + "\n";
    }
  }
  return text;
}

}  // namespace cli
