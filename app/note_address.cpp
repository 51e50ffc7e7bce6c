#include "app/note_address.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

#include "notefile/links.h"
#include "notefile/location.h"
#include "secrets/names.h"
#include "store/links_query.h"
#include "util/file_kind.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The path from the vault root of an absolute path inside the vault (links
// in its existing part followed); nothing for any other path.
std::optional<std::string> inside_vault(const fs::path& root, std::string_view text) {
  const fs::path given(text);
  if (!given.is_absolute()) return std::nullopt;
  auto croot = notefile::canonical_root(root);
  if (!croot) return std::nullopt;
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(given, ec);
  if (ec || !notefile::lies_within(full, *croot)) return std::nullopt;
  std::string rel = full.lexically_relative(*croot).generic_string();
  if (rel.empty() || rel == ".") return std::nullopt;
  return rel;
}

// The indexed notes whose title or file stem has the link key of `name`,
// by path; only those whose file is still there.
std::vector<std::string> notes_named(const Context& context, std::string_view name) {
  const std::string key = notefile::normalize_link_name(name);
  if (key.empty()) return {};
  // No index file yet: nothing to look up, and none is made for it.
  if (!context.held_index && !util::path_exists(context.places.index_path)) return {};
  auto lease = open_index(context);
  if (!lease) return {};
  std::vector<std::string> found;
  const auto visited =
      lease->get().for_each_key_match({key}, [&](std::string_view path, std::string_view title) {
        if (notefile::link_key_is(title, key) || notefile::stem_key_is(path, key)) found.emplace_back(path);
      });
  if (!visited) return {};
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::erase_if(found, [&](const std::string& path) {
    return !store::indexed_path(context.places.vault_root, path).has_value();
  });
  return found;
}

std::unexpected<Failure> several(std::string_view name, std::vector<std::string> paths) {
  Failure f(util::quoted(secrets::shown(name)) + " names " + std::to_string(paths.size()) +
                " notes — give one of their paths:",
            2);
  for (auto& p : paths) p = secrets::shown(p);
  f.lines = std::move(paths);
  return std::unexpected(std::move(f));
}

}  // namespace

std::string vault_relative(const Context& context, std::string_view given) {
  const std::string_view trimmed = util::trim(given);
  if (auto rel = inside_vault(context.places.vault_root, trimmed)) return *rel;
  return std::string(given);
}

Expected<NoteAddress> address_note(const Context& context, std::string_view given) {
  const fs::path& root = context.places.vault_root;
  const std::string_view trimmed = util::trim(given);
  const auto rel = inside_vault(root, trimmed);
  const std::string_view as_path = rel ? std::string_view(*rel) : given;

  auto direct = store::indexed_path(root, as_path);
  if (direct) return NoteAddress{std::move(*direct), !rel};
  // A path out of the vault, or no vault, is an answer of its own.
  auto error = direct.error();
  if (error.kind != notefile::VaultError::Kind::NotFound) return failure(error);
  if (rel) error.subject = std::string(trimmed);

  const std::string_view bare = util::trim(as_path);
  if (!bare.ends_with(".md")) {
    if (auto with_md = store::indexed_path(root, std::string(bare) + ".md"))
      return NoteAddress{*with_md, false};
  }
  if (rel) return failure(error);
  auto named = notes_named(context, trimmed);
  if (named.size() == 1) return NoteAddress{std::move(named.front()), false};
  if (named.size() > 1) return several(trimmed, std::move(named));
  return failure(error);
}

}  // namespace app
