// doctor: where the vault and index are, and whether they agree.
#include <string>

#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/fs.h"
#include "util/json.h"
#include "vault/health.h"
#include "vault/location.h"

namespace cli {

Outcome cmd_doctor(const Flags& flags) {
  const auto root = vault::vault_root();
  const auto index_file = vault::index_path();
  const vault::Health health = vault::check_health(root, index_file);

  if (flags.json()) {
    util::Json j = util::Json::object();
    j["vault_root"] = util::display_path(root);
    j["vault_root_exists"] = health.root_exists;
    j["scaffolded"] = health.scaffolded;
    j["index_path"] = util::display_path(index_file);
    j["index_exists"] = health.index_exists;
    j["notes_on_disk"] = health.notes_on_disk;
    j["notes_indexed"] = health.notes_indexed;
    j["drift"] = health.drift();
    j["index_error"] = health.index_error ? util::Json(*health.index_error) : util::Json(nullptr);
    out(util::dump(j) + "\n");
    return {};
  }

  std::string text = "vault root   " + util::display_path(root) + "\n";
  text += "             ";
  if (!health.root_exists) {
    text += "MISSING";
  } else if (health.scaffolded) {
    text += "exists, scaffolded";
  } else {
    text += "exists, NOT scaffolded (a write will scaffold it)";
  }
  text += "\n";
  text += "index        " + util::display_path(index_file) + "\n";
  text += "notes        " + std::to_string(health.notes_on_disk) + " on disk · " +
          std::to_string(health.notes_indexed) + " indexed\n";
  if (health.index_error) text += "index error  " + *health.index_error + "\n";
  if (health.drift() != 0) {
    text += "drift        " + std::to_string(health.drift()) +
            " — run `vorna quelm reindex --all` to re-derive the index\n";
  }
  out(text);
  return {};
}

}  // namespace cli
