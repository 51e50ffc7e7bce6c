// mv: moves or renames a note and rewrites the links that led to it.
#include <cstdio>
#include <string>

#include "app/move.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "secrets/names.h"
#include "util/json.h"

namespace cli {

Outcome cmd_mv(const Flags& flags, const app::Context& context) {
  // Exactly two positionals, source then destination; any other count is a usage failure with code
  // 2.
  if (flags.positional.size() != 2) {
    return fail(
        "mv takes the note's path and its new path — e.g. `vorna quelm mv Raw/old.md Wiki/Concepts/new.md`",
        2);
  }
  const bool dry = flags.has("dry-run");
  auto moved =
      app::move_note(context, {.from = flags.positional[0], .to = flags.positional[1], .dry_run = dry});
  // A failed move returns its failure unchanged, so nothing is printed.
  if (!moved) return std::unexpected(moved.error());
  const auto& rewritten = moved->rewritten;
  const auto& index_warning = moved->index_warning;
  // The JSON report carries from, to, every rewritten note and dry_run; index_warning is null when
  // the index followed the move.
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["from"] = secrets::shown(moved->from);
    j["to"] = secrets::shown(moved->to);
    util::Json notes = util::Json::array();
    for (const auto& p : rewritten) notes.push_back(secrets::shown(p));
    j["rewritten"] = std::move(notes);
    j["dry_run"] = dry;
    j["index_warning"] = index_warning ? util::Json(*index_warning) : util::Json(nullptr);
    out(util::dump(j) + "\n");
  } else {
    // Text output is tab-separated; a dry run says "move" and "rewrite" for what would happen, a
    // real run "moved" and "rewrote".
    std::string text =
        std::string(dry ? "move" : "moved") + "\t" + field(moved->from) + "\t" + field(moved->to) + "\n";
    for (const auto& p : rewritten) text += std::string(dry ? "rewrite" : "rewrote") + "\t" + field(p) + "\n";
    out(text);
  }
  // Flushed before the warnings on standard error so the report comes first when both streams
  // share a terminal.
  std::fflush(stdout);
  report_redactions(moved->hits);
  // The move itself stands, so this only warns and the verb still succeeds.
  if (index_warning) {
    warn("note moved but the index did not follow (" + *index_warning +
         ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
