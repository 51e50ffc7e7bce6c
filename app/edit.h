#pragma once
// Editing a note in place: the edit verb. The front end opens the text in
// an editor between the two steps; the operations never start one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "secrets/redact.h"

namespace app {

struct EditTarget {
  std::string path;  // vault-relative, as the index holds it
  std::filesystem::path file;  // the note's file
  std::string original;  // its text when the edit began
};

// The note to edit, named as a person names it (app/note_address.h).
[[nodiscard]] Expected<EditTarget> begin_edit(const Context& context, std::string_view path);
// The same for a path the program made, taken only as a path: a file gone
// meanwhile fails rather than leading to another note by its title.
[[nodiscard]] Expected<EditTarget> begin_edit_at(const Context& context, std::string_view path);

struct EditSaved {
  bool unchanged = false;  // the text came back as it was: nothing written
  std::vector<secrets::SecretHit> hits;  // secrets redacted before writing
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Why an edited text was not written. The person's text is theirs to keep.
struct EditRefused {
  enum class Kind { Blank, Changed, Unwritable };
  Kind kind;
  std::string detail;  // Unwritable: why
};

// Writes the edited text (redacted) over the note and re-indexes it. Never
// writes over a note another writer changed since begin_edit, nor a blank
// text.
[[nodiscard]] std::expected<EditSaved, EditRefused> save_edit(const Context& context,
                                                              const EditTarget& target,
                                                              std::string_view edited);

}  // namespace app
