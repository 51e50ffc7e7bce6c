/*
 * Resolves the vault, its index, HOME and the projects root from an Environment, treating an empty
 * variable as unset.
 */
#include "app/places.h"

#include "core/fleet_index.h"
#include "core/home.h"
#include "util/file_kind.h"

namespace app {

namespace fs = std::filesystem;

Places resolve_places(const Environment& env) {
  const auto given = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  const std::string home_text = env.home.value_or("");
  Places p;
  if (given(env.vorna_vault)) {
    p.vault_root = fs::path(*env.vorna_vault);
  } else if (given(env.vorna_home)) {
    p.vault_root = fs::path(*env.vorna_home) / "vault";
  } else {
    p.vault_root = fs::path(home_text) / ".vorna" / "vault";
  }
  // The index falls back under HOME even when VORNA_HOME places the vault.
  p.index_path = given(env.vorna_vault_index)
                     ? fs::path(*env.vorna_vault_index)
                     : fs::path(home_text) / ".claude" / "zumaro-cache" / "vault-index.db";
  if (env.home) p.home = fs::path(*env.home);
  // Only here is the disk consulted: whether HOME/.vorna is a directory decides the home base
  // passed to core::home_base.
  const bool vorna_dir = env.home && util::is_dir(fs::path(*env.home) / ".vorna");
  p.projects_root = core::projects_root(env.vorna_projects_dir,
                                        core::home_base(env.vorna_home, env.home, vorna_dir), env.home);
  return p;
}

}  // namespace app
