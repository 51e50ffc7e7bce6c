#pragma once
// Which vault the language server serves: the one the editor's workspace
// names, else the configured one (VORNA_VAULT and its fallbacks).
//
// A directory is a vault when it holds the rulebook `VAULT.md` that the
// first write lays down, or every folder directory of the scaffold (what
// `doctor` calls scaffolded). A workspace folder names a vault when it lies
// inside the configured vault (scaffolded or not), when it or the nearest
// of its ancestors is a vault, or when it holds one as `vault/` or
// `.vorna/vault/` (the layouts of VORNA_HOME and HOME). The folders are
// tried in the client's order and the first that names a vault wins; the
// server serves one vault, so folders naming other vaults are reported and
// left unserved. When no folder names a vault the configured one is served.
#include <filesystem>
#include <string>
#include <vector>

#include "app/places.h"

namespace lsp_server {

bool is_vault(const std::filesystem::path& dir);

// The vault root a workspace folder names, or an empty path.
std::filesystem::path vault_of_folder(const std::filesystem::path& folder,
                                      const std::filesystem::path& configured_root);

struct WorkspaceVault {
  app::Places places;
  // Lines for the editor's log: which vault is served and why, and the
  // folders that name other vaults.
  std::vector<std::string> notes;
  bool others = false;  // some folder named another vault, left unserved
};

// The places to serve for these workspace folders. Another vault than the
// configured one gets its own index file beside the configured index
// (`vault-index-<hash of its root>.db`), so the two never take turns
// rebuilding one file.
WorkspaceVault choose_vault(const app::Places& configured, const std::vector<std::filesystem::path>& folders);

}  // namespace lsp_server
