#include "store/index_health.h"

#include <sqlite3.h>  // result codes only
#include <sys/stat.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "store/sqlite.h"
#include "util/fs.h"

namespace store {

namespace {

namespace fs = std::filesystem;

// Codes by which SQLite says the file itself is bad, as opposed to being
// unavailable for the moment.
bool is_damage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
         primary == SQLITE_SCHEMA || primary == SQLITE_ERROR || primary == SQLITE_MISMATCH ||
         primary == SQLITE_RANGE;
}

// The outcome of one look at the database: damage found, an error, or
// neither (sound so far).
struct Finding {
  std::optional<std::string> damage;
  std::optional<notefile::VaultError> error;
  bool done() const { return damage || error; }
};

Finding failure(int code, std::string message) {
  if (is_damage(code)) return {std::move(message), std::nullopt};
  return {std::nullopt, notefile::VaultError::index(std::move(message))};
}

// The first column of every row of a query.
Finding rows(Connection& db, const std::string& sql, std::vector<std::string>& out) {
  auto stmt = db.prepare(sql);
  notefile::Result<void> r = stmt ? notefile::Result<void>() : std::unexpected(stmt.error());
  if (r) r = stmt->each_row([&](const Statement& row) { out.emplace_back(row.bytes(0)); });
  if (!r) return failure(db.error_code(), r.error().detail);
  return {};
}

struct TableShape {
  const char* name;
  std::vector<std::string_view> columns;
};

// The tables the index reads and writes, with their columns in order.
const TableShape kShapes[] = {
    {"vault_notes",
     {"path", "folder", "title", "note_type", "source_url", "tags", "status", "credibility", "frontmatter",
      "mtime", "size", "created_at"}},
    {"vault_links", {"src_path", "dst_name", "dst_path", "kind", "source", "created_at"}},
    {"vault_fts", {"path", "title", "body"}},
};

Finding check_shapes(Connection& db) {
  for (const TableShape& shape : kShapes) {
    std::vector<std::string> columns;
    const std::string sql = std::string("SELECT name FROM pragma_table_info('") + shape.name + "')";
    if (Finding f = rows(db, sql, columns); f.done()) return f;
    if (columns.empty()) continue;  // missing: opening the index creates it
    if (!std::equal(columns.begin(), columns.end(), shape.columns.begin(), shape.columns.end())) {
      return {std::string("table ") + shape.name + " has other columns than the index uses", std::nullopt};
    }
  }
  std::vector<std::string> fts;
  if (Finding f = rows(db,
                       "SELECT sql FROM sqlite_schema WHERE name = 'vault_fts' AND type = 'table' AND "
                       "sql NOT LIKE 'CREATE VIRTUAL TABLE%USING fts5%'",
                       fts);
      f.done()) {
    return f;
  }
  if (!fts.empty()) return {"vault_fts is not a full-text table", std::nullopt};
  return {};
}

bool occupied(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

notefile::Result<std::optional<std::string>> index_damage(const fs::path& path, IndexCheck check) {
  if (!occupied(path)) return std::nullopt;
  auto opened = Connection::open(path, Connection::Mode::Existing);
  if (!opened) {
    Finding f = failure(opened.error().code, opened.error().message);
    if (f.error) return std::unexpected(*f.error);
    return f.damage;
  }
  Connection& db = *opened;
  if (auto r = db.set_busy_timeout(5000); !r) return std::unexpected(r.error());
  std::vector<std::string> verdict;
  Finding f = rows(db, "PRAGMA quick_check", verdict);
  if (!f.done() && !(verdict.size() == 1 && verdict[0] == "ok")) {
    std::string reason = "quick check: ";
    reason += verdict.empty() ? std::string("no answer") : verdict[0];
    f.damage = reason;
  }
  if (!f.done()) f = check_shapes(db);
  if (!f.done() && check.full_text) {
    std::vector<std::string> present;
    f = rows(db, "SELECT name FROM sqlite_schema WHERE name = 'vault_fts'", present);
    if (!f.done() && !present.empty()) {
      std::vector<std::string> none;
      f = rows(db, "INSERT INTO vault_fts(vault_fts) VALUES('integrity-check')", none);
      // The integrity check reports what it finds as corruption; anything
      // else (busy, say) stays an error.
    }
  }
  if (f.error) return std::unexpected(*f.error);
  return f.damage;
}

notefile::Result<std::optional<std::string>> set_aside_damaged_index(const fs::path& path) {
  auto damage = index_damage(path, IndexCheck{.full_text = true});
  if (!damage) return std::unexpected(damage.error());
  if (!*damage) return std::nullopt;
  fs::path aside = path;
  aside += ".damaged";
  // The -wal file holds the newest pages of the database: it moves with it,
  // and none is left behind for the new index to take as its own.
  for (const char* suffix : {"-wal", "-shm", ""}) {
    fs::path from = path, to = aside;
    from += suffix;
    to += suffix;
    if (!occupied(from)) continue;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return std::unexpected(
          notefile::VaultError::io("move " + util::display_path(from), util::system_error_text(errno)));
    }
  }
  return "index at " + util::display_path(path) + " was damaged (" + **damage + "); moved it to " +
         util::display_path(aside) + " and built it afresh";
}

}  // namespace store
