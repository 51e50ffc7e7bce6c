// edit: opens a note in the user's editor, then redacts what was saved,
// writes it atomically into place and re-indexes the note.
#include "cli/edit_session_flow.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"

namespace cli {

Outcome cmd_edit(const Flags& flags, const app::Context& context) {
  if (flags.positional.empty()) {
    return fail("a vault-relative path is required — e.g. `vorna quelm edit Raw/some-note.md`", 2);
  }
  auto edited = edit_and_save(context, flags.positional.front());
  if (!edited) return std::unexpected(edited.error());
  const app::EditSaved& saved = edited->saved;
  if (saved.unchanged) {
    err("vorna-quelm: no change to " + edited->path + " — nothing written\n");
    return {};
  }
  out(edited->path + "\n");
  std::fflush(stdout);
  report_redactions(saved.hits);
  if (saved.index_warning) {
    warn("note written but not indexed (" + *saved.index_warning + ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
