#pragma once
// Where things are: the vault, its index, the tool family's home and the
// projects root. A front end reads its environment once into an
// Environment, resolves it into Places and hands Places down; nothing below
// the front ends reads the environment.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The variables that place things, as the process was given them (none
// when unset).
struct Environment {
  std::optional<std::string> vorna_vault;  // VORNA_VAULT
  std::optional<std::string> vorna_vault_index;  // VORNA_VAULT_INDEX
  std::optional<std::string> vorna_home;  // VORNA_HOME
  std::optional<std::string> vorna_projects_dir;  // VORNA_PROJECTS_DIR
  std::optional<std::string> home;  // HOME
};

struct Places {
  // VORNA_VAULT, else $VORNA_HOME/vault, else $HOME/.vorna/vault.
  std::filesystem::path vault_root;
  // VORNA_VAULT_INDEX, else $HOME/.claude/zumaro-cache/vault-index.db.
  std::filesystem::path index_path;
  // HOME, verbatim; none when unset.
  std::optional<std::filesystem::path> home;
  // VORNA_PROJECTS_DIR, else the home base's projects, else HOME/Projects;
  // the failure "HOME unset" when none can be had.
  std::expected<std::filesystem::path, std::string> projects_root;
};

// Resolves the places; looks on disk only to see whether HOME/.vorna is a
// directory (the home base).
[[nodiscard]] Places resolve_places(const Environment& env);

}  // namespace app
