#include "store/binding.h"

#include <system_error>
#include <utility>
#include <vector>

#include "util/file_kind.h"
#include "util/fs.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// `resolved`: the identity came from an existing directory. `filled`: the
// vault's notes were all written after the rows were last dropped.
constexpr const char* kBindingSchema =
    "CREATE TABLE IF NOT EXISTS vault_binding ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), "
    "root BLOB NOT NULL, "
    "canonical BLOB NOT NULL, "
    "resolved INTEGER NOT NULL, "
    "filled INTEGER NOT NULL)";

fs::path lexical_absolute(const fs::path& root) {
  std::error_code ec;
  fs::path p = fs::absolute(root, ec);
  if (ec) p = root;
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

struct Identities {
  VaultIdentity vault;
  std::string lexical;  // the lexically normal absolute path, always
};

Identities identities(const fs::path& root) {
  return Identities{vault_identity(root), lexical_absolute(root).native()};
}

bool answers(const Binding& binding, const Identities& ids) {
  return binding.identity == ids.vault.path || (!binding.exists && binding.identity == ids.lexical);
}

notefile::Result<bool> table_exists(Connection& db) {
  auto s = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vault_binding'");
  if (!s) return std::unexpected(s.error());
  return s->step();
}

notefile::Result<std::optional<Binding>> read_record(Connection& db) {
  constexpr const char* kRead = "SELECT root, canonical, resolved, filled FROM vault_binding WHERE id = 1";
  auto s = db.prepare(kRead);
  if (!s) {
    auto exists = table_exists(db);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return std::nullopt;
    // Another process may have made the table between the two looks.
    s = db.prepare(kRead);
    if (!s) return std::unexpected(s.error());
  }
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return Binding{std::string(s->bytes(0)), std::string(s->bytes(1)), s->integer(2).value_or(0) != 0,
                 s->integer(3).value_or(0) != 0};
}

std::string quoted_identifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Deletes every row of every table but the record, whatever other versions
// or programs added: all of it was derived from the vault that is leaving.
// The tables behind a virtual table are its own to empty.
notefile::Result<void> drop_rows(Connection& db) {
  auto s = db.prepare(
      "SELECT name, sql LIKE 'CREATE VIRTUAL TABLE%' FROM sqlite_master "
      "WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' AND name <> 'vault_binding'");
  if (!s) return std::unexpected(s.error());
  std::vector<std::string> tables, virtual_tables;
  auto r = s->each_row([&](const Statement& row) {
    std::string name(row.bytes(0));
    if (row.integer(1).value_or(0) != 0) virtual_tables.push_back(name);
    tables.push_back(std::move(name));
  });
  if (!r) return r;
  for (const std::string& table : tables) {
    bool shadow = false;
    for (const std::string& v : virtual_tables) shadow = shadow || table.starts_with(v + "_");
    if (shadow) continue;
    if (auto d = db.exec(("DELETE FROM " + quoted_identifier(table)).c_str()); !d) return d;
  }
  return {};
}

notefile::Result<void> write_record(Connection& db, const fs::path& root, const VaultIdentity& vault,
                                    bool filled) {
  auto s = db.prepare(
      "INSERT OR REPLACE INTO vault_binding (id, root, canonical, resolved, filled) "
      "VALUES (1, ?1, ?2, ?3, ?4)");
  if (!s) return std::unexpected(s.error());
  auto b = s->bind_all(root.native(), vault.path, std::int64_t{vault.exists}, std::int64_t{filled});
  if (!b) return b;
  return s->run();
}

notefile::Result<bool> holds_notes(Connection& db) {
  auto s = db.prepare("SELECT 1 FROM vault_notes LIMIT 1");
  if (!s) return std::unexpected(s.error());
  return s->step();
}

// From now on a write through the index first makes sure that the file is
// still this vault's: another process may have bound it to its own vault.
void guard_writes(Index& index, const Identities& ids) {
  index.set_write_check([ids](Connection& db) -> notefile::Result<void> {
    auto record = read_record(db);
    if (!record) return std::unexpected(record.error());
    if (!*record || answers(**record, ids)) return {};
    return std::unexpected(notefile::VaultError::index(other_vault_text((*record)->root)));
  });
}

// Records the vault under the write lock, dropping the rows when they are
// not the vault's. Returns what was found and whether the rows still need
// filling from the vault's files.
notefile::Result<std::pair<Bound, bool>> record(Index& index, const fs::path& root, const Identities& ids) {
  Connection& db = index.connection();
  if (auto r = db.exec("BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
  auto done = [&]() -> notefile::Result<std::pair<Bound, bool>> {
    if (auto r = db.exec(kBindingSchema); !r) return std::unexpected(r.error());
    auto current = read_record(db);
    if (!current) return std::unexpected(current.error());
    Bound bound;
    bool filled = false;
    if (*current && answers(**current, ids)) {
      filled = (*current)->filled;
    } else {
      auto any = holds_notes(db);
      if (!any) return std::unexpected(any.error());
      if (*current) {
        bound.found = Bound::Found::Other;
        bound.previous_root = (*current)->root;
      } else {
        bound.found = *any ? Bound::Found::Unrecorded : Bound::Found::None;
        filled = !*any;
      }
      if (auto r = drop_rows(db); !r) return std::unexpected(r.error());
    }
    if (auto r = write_record(db, root, ids.vault, filled); !r) return std::unexpected(r.error());
    if (auto r = db.exec("COMMIT"); !r) return std::unexpected(r.error());
    return std::pair{std::move(bound), !filled};
  }();
  if (!done) db.rollback();
  return done;
}

}  // namespace

VaultIdentity vault_identity(const fs::path& root) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(root, ec);
  if (!ec && util::is_dir(canonical)) return VaultIdentity{canonical.native(), true};
  return VaultIdentity{lexical_absolute(root).native(), false};
}

notefile::Result<std::optional<Binding>> read_binding(Index& index) {
  return read_record(index.connection());
}

bool names_vault(const Binding& binding, const fs::path& root) { return answers(binding, identities(root)); }

notefile::Result<Bound> bind_to_vault(Index& index, const fs::path& root, const BindOptions& options) {
  const Identities ids = identities(root);
  guard_writes(index, ids);
  auto current = read_record(index.connection());
  if (!current) return std::unexpected(current.error());
  // The common case, one row read: the record names the vault, the rows
  // are complete, and the identity needs no update.
  if (*current && answers(**current, ids) && (*current)->filled &&
      ((*current)->exists || !ids.vault.exists)) {
    return Bound{};
  }
  auto recorded = record(index, root, ids);
  if (!recorded) return std::unexpected(recorded.error());
  auto& [bound, to_fill] = *recorded;
  if (bound.found != Bound::Found::Same && bound.found != Bound::Found::None) {
    // The leaving vault's text must not stay readable in the file.
    if (auto r = index.erase_deleted_text(); !r) return std::unexpected(r.error());
  }
  if (to_fill && options.fill) {
    if (util::is_dir(root)) {
      // Incremental: a filling cut short earlier resumes where it stopped.
      if (auto r = reindex(root, index, true, options.limits); !r) return std::unexpected(r.error());
    }
    if (auto r = mark_filled(index, root); !r) return std::unexpected(r.error());
  }
  return std::move(bound);
}

notefile::Result<void> mark_filled(Index& index, const fs::path& root) {
  const Identities ids = identities(root);
  auto s = index.connection().prepare(
      "UPDATE vault_binding SET filled = 1 WHERE id = 1 AND (canonical = ?1 OR (resolved = 0 AND canonical = "
      "?2))");
  if (!s) return std::unexpected(s.error());
  if (auto b = s->bind_all(ids.vault.path, ids.lexical); !b) return b;
  return s->run();
}

notefile::Result<Index> open_for_vault(const fs::path& index_file, const fs::path& root,
                                       const BindOptions& options) {
  auto index = Index::open(index_file);
  if (!index) return index;
  if (auto bound = bind_to_vault(*index, root, options); !bound) return std::unexpected(bound.error());
  return index;
}

std::string other_vault_text(const std::string& other_root) {
  return "bound to the vault " + util::display_path(fs::path(other_root)) +
         " \xE2\x80\x94 vaults that share one index file take turns rebuilding it; set VORNA_VAULT_INDEX "
         "to give each vault its own";
}

}  // namespace store
