/*
 * Reads the process environment into app::Environment, one optional string per variable.
 */
#include "cli/environment.h"

#include <cstdlib>

namespace cli {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to the empty string yields an empty string, not nothing.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

app::Environment read_environment() {
  return {.vorna_vault = env_value("VORNA_VAULT"),
          .vorna_vault_index = env_value("VORNA_VAULT_INDEX"),
          .vorna_home = env_value("VORNA_HOME"),
          .vorna_projects_dir = env_value("VORNA_PROJECTS_DIR"),
          .home = env_value("HOME")};
}

}  // namespace cli
