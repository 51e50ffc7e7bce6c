/*
 * Builds the text the user sees for a VaultError, picking a template by its kind and filling in
 * subject and detail; path errors quote the path and point the user to the list, search, doctor or
 * note commands.
 */
#include "notefile/error.h"

#include "util/quote.h"

namespace notefile {

std::string VaultError::display() const {
  switch (kind) {
    case Kind::Escapes:
      return "path " + util::quoted(subject) +
             " escapes the vault: give a vault-relative path such as `Raw/note.md` (see `vorna quelm list`)";
    case Kind::NotFound:
      return "no vault note at " + util::quoted(subject) +
             ": run `vorna quelm list` to see what exists, or `vorna quelm search <query>` to find it";
    case Kind::NoVault:
      return "vault root " + subject +
             " does not exist: run `vorna quelm doctor` to see where it is expected, or `vorna quelm note` "
             "to scaffold it";
    case Kind::Io:
      return subject + ": " + detail;
    case Kind::Index:
      return "index: " + detail;
    case Kind::IndexAt:
      return "index at " + subject + ": " + detail;
  }
  // Reached only when kind holds no listed enumerator, such as after a cast; the bare detail is
  // then shown.
  return detail;
}

}  // namespace notefile
