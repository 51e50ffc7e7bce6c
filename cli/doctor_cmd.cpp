// doctor: where the vault and index are, and whether they agree.
#include <string>

#include "app/doctor.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/results.h"
#include "util/fs.h"
#include "util/json.h"

namespace cli {

namespace {

// The one line on standard error that says which Markdown files no verb
// sees and how to bring them in (import refuses a tree inside the vault).
void warn_stray(const std::vector<std::string>& stray) {
  if (stray.empty()) return;
  const bool one = stray.size() == 1;
  warn(std::to_string(stray.size()) + (one ? " Markdown file lies" : " Markdown files lie") +
       " outside the six folders, so no command sees " + (one ? "it as a note (" : "them as notes (") +
       field(stray.front()) + (one ? "" : ", …") + ") — move " + (one ? "it" : "them") +
       " into a folder such as Raw/, or move " + (one ? "its" : "their") +
       " directory out of the vault and run `vorna-quelm import <dir>`");
}

}  // namespace

Outcome cmd_doctor(const Flags& flags, const app::Context& context) {
  const app::DoctorResult doctor = app::doctor(context);
  const auto& health = doctor.health;
  // The object's members are fixed: the other vault is named on standard
  // error beside it.
  const std::string bound_elsewhere =
      health.bound_elsewhere ? "bound to     " + util::display_path(*health.bound_elsewhere) +
                                   " — another vault's index: the next command rebuilds it for "
                                   "this vault; set VORNA_VAULT_INDEX to give each vault its own\n"
                             : "";
  if (flags.json()) {
    out(util::dump(render::doctor_json(doctor)) + "\n");
    err(bound_elsewhere);
    warn_stray(doctor.stray);
    return {};
  }
  std::string text = "vault root   " + util::display_path(doctor.vault_root) + "\n";
  text += "             ";
  if (!health.root_exists) {
    text += "MISSING";
  } else if (health.scaffolded) {
    text += "exists, scaffolded";
  } else {
    text += "exists, NOT scaffolded (a write will scaffold it)";
  }
  text += "\n";
  text += "index        " + util::display_path(doctor.index_path) + "\n";
  text += "notes        " + std::to_string(health.notes_on_disk) + " on disk · " +
          std::to_string(health.notes_indexed) + " indexed\n";
  text += bound_elsewhere;
  if (health.index_error) text += "index error  " + *health.index_error + "\n";
  if (health.drift() != 0) {
    text += "drift        " + std::to_string(health.drift()) +
            " — run `vorna quelm reindex --all` to re-derive the index\n";
  }
  out(text);
  std::fflush(stdout);
  warn_stray(doctor.stray);
  return {};
}

}  // namespace cli
