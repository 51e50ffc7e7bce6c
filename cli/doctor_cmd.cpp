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
  return {};
}

}  // namespace cli
