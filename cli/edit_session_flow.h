#pragma once
// Editing a note in the person's editor from start to save: shared by the
// verbs that open a note (edit, daily).
#include <string>
#include <string_view>

#include "app/context.h"
#include "app/edit.h"
#include "cli/fail.h"

namespace cli {

struct EditedNote {
  std::string path;  // vault-relative, as the index holds it
  app::EditSaved saved;
};

// Opens the note at the vault-relative path in the editor and saves what
// comes back. A refused save fails with the message the person needs; when
// their text is not written it is kept, and the message says where.
std::expected<EditedNote, Fail> edit_and_save(const app::Context& context, std::string_view path);

}  // namespace cli
