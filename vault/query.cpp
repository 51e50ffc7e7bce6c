/*
 * Wraps sqlite3 statements. prepare returns a Query that owns its statement, bind fills
 * parameters, and next or run steps through rows. The column readers return nothing on a type
 * mismatch, and reset readies the statement for reuse. A step error sets failed_, which run turns
 * into a VaultError carrying the connection's message and reset clears.
 */
#include "vault/query.h"

#include "util/unicode.h"

namespace vault {

VaultError sqlite_error(sqlite3* db) { return VaultError::index(sqlite3_errmsg(db)); }

Result<void> exec_sql(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(sqlite_error(db));
  return {};
}

Result<Query> Query::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  // The explicit length means the view needs no terminating NUL.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return std::unexpected(sqlite_error(db));
  }
  return Query(db, s);
}

Result<void> Query::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes sqlite copy the text, so the view may end before the statement is
  // stepped.
  if (sqlite3_bind_text64(stmt_.get(), i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK) {
    return std::unexpected(sqlite_error(db_));
  }
  return {};
}

Result<void> Query::bind(int i, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), i, value) != SQLITE_OK) return std::unexpected(sqlite_error(db_));
  return {};
}

bool Query::next() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE is the normal end, and any other code marks the run as failed.
  if (rc != SQLITE_DONE) failed_ = true;
  return false;
}

Result<void> Query::run() {
  while (next()) {
  }
  if (failed_) return std::unexpected(sqlite_error(db_));
  return {};
}

void Query::reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  failed_ = false;
}

std::optional<std::string> Query::text(int col) const {
  if (sqlite3_column_type(stmt_.get(), col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
  // The length comes from the column, so text containing NUL bytes keeps all its bytes before the
  // UTF-8 check.
  std::string s(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col)));
  if (!util::valid_utf8(s)) return std::nullopt;
  return s;
}

std::optional<double> Query::real(int col) const {
  const int t = sqlite3_column_type(stmt_.get(), col);
  // Integer columns are converted to double, so 3 reads as 3.0.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_double(stmt_.get(), col);
}

std::optional<std::int64_t> Query::integer(int col) const {
  if (sqlite3_column_type(stmt_.get(), col) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_.get(), col);
}

bool Query::is_null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }

}  // namespace vault
