/*
 * Picks the vault a language server serves from the client's workspace folders. choose_vault asks
 * vault_of_folder for each folder's vault, keeps the first one found, notes each different one it
 * will not serve, and keeps the configured places when no folder is a vault. A chosen vault other
 * than the configured one gets its own index file beside the configured index, named by a hash of
 * the vault's identity.
 */
#include "lsp_server/workspace.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "store/binding.h"
#include "store/health.h"
#include "util/file_kind.h"
#include "util/fs.h"

namespace lsp_server {

namespace fs = std::filesystem;

namespace {

// The path with its links resolved as far as they exist.
fs::path settled(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(p, ec);
  // When canonicalizing fails the path is only normalized lexically, so comparisons still see a
  // cleaned path.
  return ec ? p.lexically_normal() : out;
}

bool within(const fs::path& inner, const fs::path& outer) {
  const fs::path rel = inner.lexically_relative(outer);
  // within("/v", "/v") holds since the relative path is "."; "/w" against "/v" gives "../w" and
  // fails.
  return !rel.empty() && *rel.begin() != "..";
}

// FNV-1a: a name for an index file that stays the same from run to run.
std::string name_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char out[17];
  // Padded to 16 hex digits, which with the NUL fill the 17-byte buffer.
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

bool is_vault(const fs::path& dir) {
  // A vault is a directory holding a regular VAULT.md or one store::is_scaffolded accepts.
  return util::is_dir(dir) && (util::is_regular_file(dir / "VAULT.md") || store::is_scaffolded(dir));
}

fs::path vault_of_folder(const fs::path& folder, const fs::path& configured_root) {
  const fs::path at = settled(folder);
  const fs::path configured = settled(configured_root);
  // Any folder in the configured vault, its root included, maps to the configured root before any
  // search.
  if (util::is_dir(configured) && within(at, configured)) return configured;
  for (fs::path p = at; !p.empty(); p = p.parent_path()) {
    if (is_vault(p)) return p;
    // The filesystem root is its own parent, so this stops the walk up.
    if (p == p.parent_path()) break;
  }
  // Only when no ancestor is a vault are the two subfolders of the folder itself tried, in this
  // order.
  for (const char* held : {"vault", ".vorna/vault"}) {
    if (is_vault(at / held)) return settled(at / held);
  }
  return {};
}

WorkspaceVault choose_vault(const app::Places& configured, const std::vector<fs::path>& folders) {
  WorkspaceVault out{configured, {}, false};
  const fs::path configured_root = settled(configured.vault_root);
  fs::path chosen;
  for (const fs::path& folder : folders) {
    const fs::path root = vault_of_folder(folder, configured.vault_root);
    if (root.empty()) continue;
    // Folders are taken in the client's order, so the first with a vault decides.
    if (chosen.empty()) {
      chosen = root;
      out.notes.push_back("serving the vault " + util::display_path(root) + " (the workspace folder " +
                          util::display_path(folder) + ")");
    } else if (root != chosen) {
      out.others = true;
      out.notes.push_back("the workspace folder " + util::display_path(folder) + " is in the vault " +
                          util::display_path(root) +
                          ", which is not served: one server serves one vault; start another for it");
    }
  }
  // The configured places are kept; the note appears only when there were folders to check.
  if (chosen.empty()) {
    if (!folders.empty()) {
      out.notes.push_back("no workspace folder is a vault; serving the configured vault " +
                          util::display_path(configured.vault_root));
    }
    return out;
  }
  // Compared with the settled configured root, so a linked path to the configured vault keeps its
  // configured index.
  if (chosen != configured_root) {
    out.places.vault_root = chosen;
    // Beside the configured index, as vault-index-<16 hex digits>.db, so the same vault gets the
    // same file each run.
    out.places.index_path = configured.index_path.parent_path() /
                            ("vault-index-" + name_hash(store::vault_identity(chosen).path) + ".db");
    out.notes.push_back("its index: " + util::display_path(out.places.index_path));
  }
  return out;
}

}  // namespace lsp_server
