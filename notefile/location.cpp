/*
 * Turns vault-relative paths into real paths that stay under the canonical vault root. Both
 * resolvers start with check_relative, which trims the path, refuses empty, absolute or climbing
 * paths, and canonicalizes the root. resolve_note then canonicalizes the whole path, following
 * symlinks, and requires an existing regular file within the root. resolve_new_note canonicalizes
 * only the deepest existing ancestor and appends the missing directories and the file name without
 * creating anything. read_note reads what resolve_note accepts.
 */
#include "notefile/location.h"

#include <sys/stat.h>

#include <vector>

#include "secrets/names.h"
#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace notefile {

Result<fs::path> canonical_root(const fs::path& root) {
  std::error_code ec;
  if (root.empty()) {
    // An empty root names nothing.
    return std::unexpected(VaultError::no_vault(util::display_path(root)));
  }
  auto c = fs::canonical(root, ec);
  if (ec) return std::unexpected(VaultError::no_vault(util::display_path(root)));
  return c;
}

Result<void> reject_traversal(std::string_view path) {
  const fs::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) {
    return std::unexpected(VaultError::escapes(std::string(path)));
  }
  // Components are compared whole, so names such as "..x" or "a..b" pass, as do "." components.
  for (const auto& part : p) {
    const auto& s = part.native();
    if (s == "..") return std::unexpected(VaultError::escapes(std::string(path)));
  }
  return {};
}

// Walks outer's components and requires inner to have the same one at each step; extra components
// in inner are allowed, and inner equal to outer gives true. Example: outer "/t/vault", inner
// "/t/vault2/y.md" differ at "vault2", so the result is false where a text-prefix test would
// accept it.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
    ++i;
  }
  return true;
}

namespace {

// The checks both resolvers start with: a trimmed, non-empty relative path
// that does not climb, under a root that exists.
struct Checked {
  std::string trimmed;
  fs::path root;  // canonical
};

Result<Checked> check_relative(const fs::path& root, std::string_view rel) {
  std::string trimmed(util::trim(rel));
  // Blank or all-white-space input is refused as Escapes with an empty subject.
  if (trimmed.empty()) return std::unexpected(VaultError::escapes(""));
  if (auto r = reject_traversal(trimmed); !r) return std::unexpected(r.error());
  auto croot = canonical_root(root);
  if (!croot) return std::unexpected(croot.error());
  return Checked{std::move(trimmed), std::move(*croot)};
}

}  // namespace

Result<fs::path> resolve_note(const fs::path& root, std::string_view rel) {
  auto checked = check_relative(root, rel);
  if (!checked) return std::unexpected(checked.error());
  const auto& [trimmed, croot] = *checked;
  // A NUL byte cannot name a file.
  if (trimmed.find('\0') != std::string::npos) return std::unexpected(VaultError::not_found(trimmed));
  std::error_code ec;
  auto full = fs::canonical(croot / trimmed, ec);
  if (ec) return std::unexpected(VaultError::not_found(trimmed));
  // canonical followed any symlinks, so a link inside the vault that points outside it is caught
  // here.
  if (!lies_within(full, croot)) return std::unexpected(VaultError::escapes(trimmed));
  // A directory such as "Raw" is reported as NotFound.
  if (!fs::is_regular_file(full, ec)) return std::unexpected(VaultError::not_found(trimmed));
  return full;
}

Result<void> reject_key_in_name(std::string_view rel) {
  if (!secrets::holds_key(rel)) return {};
  return std::unexpected(
      VaultError::io("path " + util::quoted(secrets::shown(util::trim(rel))),
                     "a file name never holds a key or a secret placeholder — pick another name"));
}

Result<fs::path> resolve_new_note(const fs::path& root, std::string_view rel) {
  // The key check runs on the untrimmed input before any path check, so such a name is refused
  // even if it would also escape.
  if (auto r = reject_key_in_name(rel); !r) return std::unexpected(r.error());
  auto checked = check_relative(root, rel);
  if (!checked) return std::unexpected(checked.error());
  const auto& [trimmed, croot] = *checked;
  if (trimmed.find('\0') != std::string::npos) return std::unexpected(VaultError::escapes(trimmed));
  // lexically_normal removes "." parts and doubled separators; "Raw/" normalizes to a path with an
  // empty file name, which is refused below.
  const fs::path candidate = (croot / trimmed).lexically_normal();
  if (!candidate.has_parent_path() || !candidate.has_filename()) {
    return std::unexpected(VaultError::escapes(trimmed));
  }
  std::vector<fs::path> missing;
  fs::path dir = candidate.parent_path();
  // Climbs from the parent until stat finds an existing directory, collecting missing names
  // deepest first; it stops at a path that is its own parent.
  for (;;) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0) break;
    if (!dir.has_filename() || !dir.has_parent_path() || dir.parent_path() == dir) break;
    missing.push_back(dir.filename());
    dir = dir.parent_path();
  }
  std::error_code ec;
  // Canonicalizing the existing ancestor follows symlinks, so a linked directory leading outside
  // the vault is refused by the next check.
  fs::path anchor = fs::canonical(dir, ec);
  if (ec) return std::unexpected(VaultError::escapes(trimmed));
  if (!lies_within(anchor, croot)) return std::unexpected(VaultError::escapes(trimmed));
  // Reversing restores top-down order. Example: for "Wiki/New/Deeper/x.md", missing is [Deeper,
  // New], giving canonical(Wiki)/New/Deeper/x.md.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) anchor /= *it;
  anchor /= candidate.filename();
  return anchor;
}

Result<std::string> read_note(const fs::path& root, std::string_view rel) {
  auto p = resolve_note(root, rel);
  if (!p) return std::unexpected(p.error());
  auto text = util::read_regular_file_text(*p);
  // The error names rel as given, untrimmed.
  if (!text) return std::unexpected(VaultError::io("read " + std::string(rel), text.error()));
  return std::move(*text);
}

}  // namespace notefile
