/*
 * Edits a note in two steps. begin_edit and begin_edit_at turn a name into the path the index
 * holds and read the note's text. save_edit writes the edited text back only if the file still
 * holds that text, redacts secrets before writing, then re-indexes that one note. begin_edit takes
 * any name address_note resolves, while begin_edit_at takes the path as it stands.
 */
#include "app/edit.h"

#include "app/note_address.h"
#include "notefile/location.h"
#include "secrets/names.h"
#include "store/binding.h"
#include "store/index.h"
#include "store/links_query.h"
#include "store/reindex.h"
#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/writer.h"

namespace app {

Expected<EditTarget> begin_edit(const Context& context, std::string_view path) {
  auto address = address_note(context, path);
  if (!address) return std::unexpected(address.error());
  return begin_edit_at(context, address->path);
}

Expected<EditTarget> begin_edit_at(const Context& context, std::string_view path) {
  const auto& root = context.places.vault_root;
  // The indexed form of the path is what the key check tests and what reindex_one is later given.
  auto indexed = store::indexed_path(root, path);
  if (!indexed) return failure(indexed.error());
  std::string rel = std::move(*indexed);
  // Saving would write a file named with a key again.
  if (secrets::holds_key(rel)) {
    return failure(util::quoted(secrets::shown(rel)) +
                       " holds a key in its name — run `vorna quelm audit --fix` to rename it, then edit it",
                   1);
  }
  auto original = notefile::read_note(root, rel);
  if (!original) return failure(original.error());
  // The file is built from the canonical root, so save_edit re-reads and writes the same file that
  // was read here.
  auto croot = notefile::canonical_root(root);
  if (!croot) return failure(croot.error());
  auto file = *croot / rel;
  return EditTarget{std::move(rel), std::move(file), std::move(*original)};
}

std::expected<EditSaved, EditRefused> save_edit(const Context& context, const EditTarget& target,
                                                std::string_view edited) {
  // Equal text returns before the blank check, so a blank note handed back unchanged is not
  // refused.
  if (edited == target.original) return EditSaved{.unchanged = true, .hits = {}, .index_warning = {}};
  if (util::is_blank(edited)) return std::unexpected(EditRefused{EditRefused::Kind::Blank, {}});
  // Another writer may have replaced the note meanwhile: never overwrite
  // that silently.
  auto current = util::read_file_text(target.file);
  // A file that can no longer be read counts as changed as well.
  if (!current || *current != target.original) {
    return std::unexpected(EditRefused{EditRefused::Kind::Changed, {}});
  }
  auto redacted = secrets::SecretRedactor().redact(edited);
  if (auto w = vault::write_atomic(target.file, redacted.text); !w) {
    return std::unexpected(EditRefused{EditRefused::Kind::Unwritable, w.error().display()});
  }
  EditSaved saved{.unchanged = false, .hits = std::move(redacted.hits), .index_warning = {}};
  // The note is already written by here, so trouble with the index becomes a warning, not a
  // refusal.
  if (auto index = store::open_for_vault(context.places.index_path, context.places.vault_root); !index) {
    saved.index_warning = index.error().display();
  } else if (auto r = store::reindex_one(context.places.vault_root, *index, target.path); !r) {
    saved.index_warning = r.error().display();
  }
  return saved;
}

}  // namespace app
