#pragma once
// The note a person names: the one resolver behind every verb and tool that
// takes an existing note (read, edit, mv, rm, links).
#include <string>
#include <string_view>

#include "app/context.h"

namespace app {

struct NoteAddress {
  std::string path;  // vault-relative, as the index holds it
  // The text named the note as a relative path just as given (no `.md`
  // added, not a title): messages about the file then name it as the
  // person wrote it.
  bool as_given = false;
};

// Tried in this order, the first that names an existing note winning:
//   1. a vault-relative path (surrounding white space trimmed), or an
//      absolute path inside the vault, taken from the vault root;
//   2. either with `.md` added;
//   3. a title or file stem (by link key: case, hyphens and runs of white
//      space aside) the index knows one note by.
// A path leaving the vault fails with Escapes and a missing vault with
// NoVault, as a path always did; a text naming no note fails with the
// NotFound of the text as given. A name several notes answer to fails with
// code 2: a one-line message, then their paths one a line.
[[nodiscard]] Expected<NoteAddress> address_note(const Context& context, std::string_view given);

// An absolute path inside the vault as the relative path from its root;
// any other text unchanged. For a path that names a note yet to be made.
[[nodiscard]] std::string vault_relative(const Context& context, std::string_view given);

}  // namespace app
