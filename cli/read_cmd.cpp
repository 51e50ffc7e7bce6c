/*
 * Implements two verbs. path prints the vault root, or the index path with --index; read prints
 * one note's text, or its JSON form, from app::read_note.
 */
#include "app/read.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/results.h"
#include "util/fs.h"
#include "util/json.h"

namespace cli {

Outcome cmd_path(const Flags& flags, const app::Context& context) {
  const auto& p = flags.has("index") ? context.places.index_path : context.places.vault_root;
  out(util::display_path(p) + "\n");
  return {};
}

Outcome cmd_read(const Flags& flags, const app::Context& context) {
  if (flags.positional.empty()) {
    return fail(
        "a vault-relative path is required — e.g. `vorna quelm read Raw/some-note.md` (paths come from "
        "`vorna quelm search`)",
        2);
  }
  auto read = app::read_note(context, {.path = flags.positional.front(), .digest = false});
  if (!read) return std::unexpected(read.error());
  if (flags.json()) {
    out(util::dump(render::read_json(*read)) + "\n");
  } else {
    out(read->text);
    // Output always ends in a line feed: one is added only when the note lacks it, so an empty
    // note prints a single line feed.
    if (read->text.empty() || read->text.back() != '\n') out("\n");
  }
  return {};
}

}  // namespace cli
