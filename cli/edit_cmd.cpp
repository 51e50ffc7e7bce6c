// edit: opens a note in the user's editor, then redacts what was saved,
// writes it atomically into place and re-indexes the note.
#include "cli/editor.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/fs.h"
#include "util/unicode.h"
#include "vault/index.h"
#include "vault/links_query.h"
#include "vault/location.h"
#include "vault/redact.h"
#include "vault/reindex.h"
#include "vault/writer.h"

namespace cli {

Outcome cmd_edit(const Flags& flags) {
  if (flags.positional.empty()) {
    return fail("a vault-relative path is required — e.g. `vorna quelm edit Raw/some-note.md`", 2);
  }
  const auto root = vault::vault_root();
  auto rel = vault::indexed_path(root, flags.positional.front());
  if (!rel) return fail(rel.error());
  auto original = vault::read_note(root, *rel);
  if (!original) return fail(original.error());
  auto croot = vault::canonical_root(root);
  if (!croot) return fail(croot.error());
  const auto full = *croot / *rel;

  auto session = EditSession::run(*original, full.filename().string());
  if (!session) return std::unexpected(session.error());
  const std::string& edited = session->text();
  if (edited == *original) {
    err("vorna-quelm: no change to " + *rel + " — nothing written\n");
    return {};
  }
  if (util::is_blank(edited)) return fail("the editor saved an empty note — nothing written", 1);
  // Another writer may have replaced the note meanwhile: never overwrite
  // that silently.
  auto current = util::read_file_text(full);
  if (!current || *current != *original) {
    session->keep();
    return fail(*rel + " changed while it was being edited — nothing written; your version is kept at " +
                    util::display_path(session->file()),
                1);
  }
  auto redacted = vault::SecretRedactor().redact(edited);
  if (auto w = vault::write_atomic(full, redacted.text); !w) {
    session->keep();
    return fail(w.error().display() + " — your version is kept at " + util::display_path(session->file()), 1);
  }
  std::optional<std::string> index_warning;
  if (auto index = vault::Index::open(vault::index_path()); !index) {
    index_warning = index.error().display();
  } else if (auto r = vault::reindex_one(root, *index, *rel); !r) {
    index_warning = r.error().display();
  }
  out(*rel + "\n");
  std::fflush(stdout);
  report_redactions(redacted.hits);
  if (index_warning) {
    warn("note written but not indexed (" + *index_warning + ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
