// edit: opens a note in the user's editor, then redacts what was saved,
// writes it atomically into place and re-indexes the note.
#include "app/edit.h"
#include "cli/editor.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/fs.h"

namespace cli {

Outcome cmd_edit(const Flags& flags, const app::Context& context) {
  if (flags.positional.empty()) {
    return fail("a vault-relative path is required — e.g. `vorna quelm edit Raw/some-note.md`", 2);
  }
  auto target = app::begin_edit(context, flags.positional.front());
  if (!target) return std::unexpected(target.error());

  auto session = EditSession::run(target->original, target->file.filename().string());
  if (!session) return std::unexpected(session.error());
  auto saved = app::save_edit(context, *target, session->text());
  if (!saved) {
    using Kind = app::EditRefused::Kind;
    if (saved.error().kind == Kind::Blank) return fail("the editor saved an empty note — nothing written", 1);
    session->keep();
    const std::string kept = util::display_path(session->file());
    if (saved.error().kind == Kind::Changed) {
      return fail(target->path +
                      " changed while it was being edited — nothing written; your version is kept at " + kept,
                  1);
    }
    return fail(saved.error().detail + " — your version is kept at " + kept, 1);
  }
  if (saved->unchanged) {
    err("vorna-quelm: no change to " + target->path + " — nothing written\n");
    return {};
  }
  out(target->path + "\n");
  std::fflush(stdout);
  report_redactions(saved->hits);
  if (saved->index_warning) {
    warn("note written but not indexed (" + *saved->index_warning + ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
