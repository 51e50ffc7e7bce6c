// tags: every tag with the number of notes carrying it, most used first.
#include "app/tags.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/results.h"
#include "util/json.h"

namespace cli {

Outcome cmd_tags(const Flags& flags, const app::Context& context) {
  auto counts = app::tags(context);
  if (!counts) return std::unexpected(counts.error());
  if (flags.json()) {
    out(util::dump(render::tags_json(*counts)) + "\n");
    return {};
  }
  std::string text;
  for (const auto& c : *counts) text += field(c.tag) + "\t" + std::to_string(c.notes) + "\n";
  out(text);
  return {};
}

}  // namespace cli
