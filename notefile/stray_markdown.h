#pragma once
// Markdown files the vault holds outside its six folders: no verb sees them
// as notes, so doctor names them rather than leave them silently invisible.
#include <filesystem>
#include <string>
#include <vector>

namespace notefile {

// The vault-relative paths (forward slashes, sorted by byte order) of the
// `.md` files the note walk would meet (hidden entries skipped, links to
// directories not entered) that lie in no folder's directory. The vault's
// own files, `VAULT.md` at the root and everything below `Tools/`, are left
// out. The folder directories themselves are never entered.
std::vector<std::string> stray_markdown(const std::filesystem::path& root);

}  // namespace notefile
