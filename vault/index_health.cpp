#include "vault/index_health.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "util/fs.h"

namespace vault {

namespace {

namespace fs = std::filesystem;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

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
  std::optional<VaultError> error;
  bool done() const { return damage || error; }
};

Finding failure(sqlite3* db, int code) {
  const std::string message = sqlite3_errmsg(db);
  if (is_damage(code)) return {message, std::nullopt};
  return {std::nullopt, VaultError::index(message)};
}

// The first column of every row of a query.
Finding rows(sqlite3* db, const char* sql, std::vector<std::string>& out) {
  sqlite3_stmt* raw = nullptr;
  if (const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr); rc != SQLITE_OK) {
    return failure(db, sqlite3_extended_errcode(db));
  }
  Stmt stmt(raw);
  for (;;) {
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return failure(db, sqlite3_extended_errcode(db));
    const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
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

Finding check_shapes(sqlite3* db) {
  for (const TableShape& shape : kShapes) {
    std::vector<std::string> columns;
    const std::string sql = std::string("SELECT name FROM pragma_table_info('") + shape.name + "')";
    if (Finding f = rows(db, sql.c_str(), columns); f.done()) return f;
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
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

Result<std::optional<std::string>> index_damage(const fs::path& path, IndexCheck check) {
  if (!occupied(path)) return std::nullopt;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    if (!raw) return std::unexpected(VaultError::index(sqlite3_errstr(rc)));
    Finding f = failure(raw, sqlite3_extended_errcode(raw));
    if (f.error) return std::unexpected(*f.error);
    return f.damage;
  }
  sqlite3_busy_timeout(raw, 5000);
  std::vector<std::string> verdict;
  Finding f = rows(raw, "PRAGMA quick_check", verdict);
  if (!f.done() && !(verdict.size() == 1 && verdict[0] == "ok")) {
    std::string reason = "quick check: ";
    reason += verdict.empty() ? std::string("no answer") : verdict[0];
    f.damage = reason;
  }
  if (!f.done()) f = check_shapes(raw);
  if (!f.done() && check.full_text) {
    std::vector<std::string> present;
    f = rows(raw, "SELECT name FROM sqlite_schema WHERE name = 'vault_fts'", present);
    if (!f.done() && !present.empty()) {
      std::vector<std::string> none;
      f = rows(raw, "INSERT INTO vault_fts(vault_fts) VALUES('integrity-check')", none);
      // The integrity check reports what it finds as corruption; anything
      // else (busy, say) stays an error.
    }
  }
  if (f.error) return std::unexpected(*f.error);
  return f.damage;
}

Result<std::optional<std::string>> set_aside_damaged_index(const fs::path& path) {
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
          VaultError::io("move " + util::display_path(from), util::system_error_text(errno)));
    }
  }
  return "index at " + util::display_path(path) + " was damaged (" + **damage + "); moved it to " +
         util::display_path(aside) + " and built it afresh";
}

}  // namespace vault
