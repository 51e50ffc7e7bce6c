// tags: every tag with the number of notes carrying it, most used first.
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/open_index.h"
#include "cli/verbs.h"
#include "util/json.h"
#include "vault/index.h"
#include "vault/tags_query.h"

namespace cli {

Outcome cmd_tags(const Flags& flags) {
  auto opened = open_index();
  if (!opened) return fail(opened.error());
  vault::Index& index = opened->get();
  auto counts = vault::tag_counts(index);
  if (!counts) return fail(counts.error());
  if (flags.json()) {
    util::Json arr = util::Json::array();
    for (const auto& c : *counts) {
      util::Json o = util::Json::object();
      o["tag"] = c.tag;
      o["notes"] = c.notes;
      arr.push_back(std::move(o));
    }
    out(util::dump(arr) + "\n");
    return {};
  }
  std::string text;
  for (const auto& c : *counts) text += c.tag + "\t" + std::to_string(c.notes) + "\n";
  out(text);
  return {};
}

}  // namespace cli
