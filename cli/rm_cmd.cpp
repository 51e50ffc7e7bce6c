// rm: moves a note into the vault's trash and names the notes whose links
// now lead nowhere.
#include <cstdio>
#include <string>

#include "app/remove.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/json.h"

namespace cli {

Outcome cmd_rm(const Flags& flags, const app::Context& context) {
  // Anything but exactly one path exits with status 2.
  if (flags.positional.size() != 1) {
    return fail("rm takes one note's path — e.g. `vorna quelm rm Raw/old-note.md`", 2);
  }
  const bool dry = flags.has("dry-run");
  auto removed = app::remove_note(context, {.path = flags.positional.front(), .dry_run = dry});
  if (!removed) return std::unexpected(removed.error());
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["path"] = removed->path;
    j["trashed"] = removed->trashed;
    j["dangling"] = removed->dangling;
    j["dry_run"] = dry;
    j["index_warning"] = removed->index_warning ? util::Json(*removed->index_warning) : util::Json(nullptr);
    out(util::dump(j) + "\n");
  } else {
    // A dry run says "trash" and a real run says "trashed", followed by the note's path and its
    // path in the trash. Each note whose links now dangle gets its own line.
    std::string text = std::string(dry ? "trash" : "trashed") + "\t" + field(removed->path) + "\t" +
                       field(removed->trashed) + "\n";
    for (const auto& p : removed->dangling) text += "dangling\t" + field(p) + "\n";
    out(text);
  }
  // Standard output is flushed so that the report is out before the warning below.
  std::fflush(stdout);
  // The verb still succeeds when the index lags behind the move.
  if (removed->index_warning) {
    warn("note moved to the trash but the index did not follow (" + *removed->index_warning +
         ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
