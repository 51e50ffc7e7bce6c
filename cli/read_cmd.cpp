#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"
#include "vault/location.h"
#include "vault/redact.h"

namespace cli {

Outcome cmd_path(const Flags& flags) {
  const auto p = flags.has("index") ? vault::index_path() : vault::vault_root();
  out(util::display_path(p) + "\n");
  return {};
}

Outcome cmd_read(const Flags& flags) {
  if (flags.positional.empty()) {
    return fail(
        "a vault-relative path is required — e.g. `vorna quelm read Raw/some-note.md` (paths come from "
        "`vorna quelm search`)",
        2);
  }
  const std::string& rel = flags.positional.front();
  auto text = vault::read_note(vault::vault_root(), rel);
  if (!text) return fail(text.error());
  // A note placed or edited by hand may hold a secret the program never
  // wrote; it is not printed in clear either. The file stays as it is.
  *text = vault::SecretRedactor().redact(*text).text;
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["path"] = util::to_valid_utf8(rel);
    j["text"] = *text;
    out(util::dump(j) + "\n");
  } else {
    out(*text);
    if (text->empty() || text->back() != '\n') out("\n");
  }
  return {};
}

}  // namespace cli
