/*
 * Thin wrappers over the SQLite C API. Connection owns a database handle, closed by
 * sqlite3_close_v2; Statement owns a prepared statement, finalized on destruction, and keeps the
 * raw handle only to read error messages. Failures come back as VaultError::index carrying the
 * handle's latest SQLite message. A statement is used as prepare, bind, step or run, then reset
 * before it is bound again.
 */
#include "store/sqlite.h"

#include <sqlite3.h>

#include <cmath>

#include "util/unicode.h"

namespace store {

namespace {

notefile::VaultError error_of(sqlite3* db) { return notefile::VaultError::index(sqlite3_errmsg(db)); }

using Predicate = bool (*)(std::string_view, std::string_view);

// The function SQLite calls for a predicate; the predicate is its user data.
void call_predicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The user data is the heap copy made by define_predicate. Each value's text is read before its
  // byte count, and a NULL argument makes the result 0 without calling the predicate.
  const auto* predicate = static_cast<const Predicate*>(sqlite3_user_data(ctx));
  const auto* a = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* b = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!a || !b) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const std::string_view first(a, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  const std::string_view second(b, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
  sqlite3_result_int(ctx, (*predicate)(first, second) ? 1 : 0);
}

void free_predicate(void* p) { delete static_cast<Predicate*>(p); }

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

std::expected<Connection, OpenFailure> Connection::open(const std::filesystem::path& path, Mode mode) {
  // With NOMUTEX, SQLite does not serialise calls on this handle, so one Connection must not be
  // used from two threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection connection(raw);  // closes a handle left by a failed open
  if (rc != SQLITE_OK) {
    // With no handle at all, only the generic text for rc is available; otherwise the handle's
    // extended code and message are reported.
    if (!raw) return std::unexpected(OpenFailure{rc, sqlite3_errstr(rc)});
    return std::unexpected(OpenFailure{sqlite3_extended_errcode(raw), sqlite3_errmsg(raw)});
  }
  return connection;
}

notefile::Result<void> Connection::exec(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(error());
  return {};
}

notefile::Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement in sql is compiled and any text after it is ignored, so
  // multi-statement scripts must go through exec.
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return std::unexpected(error());
  }
  return Statement(db_.get(), s);
}

notefile::Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_.get(), milliseconds) != SQLITE_OK) return std::unexpected(error());
  return {};
}

notefile::Result<void> Connection::define_predicate(const char* name, Predicate predicate) {
  // SQLite frees the copy on failure as well as when the function goes.
  if (sqlite3_create_function_v2(db_.get(), name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 static_cast<void*>(new Predicate(predicate)), call_predicate, nullptr,
                                 nullptr, free_predicate) != SQLITE_OK) {
    return std::unexpected(error());
  }
  return {};
}

int Connection::error_code() const { return sqlite3_extended_errcode(db_.get()); }
notefile::VaultError Connection::error() const { return error_of(db_.get()); }
// Counts the rows changed by the latest INSERT, UPDATE or DELETE on this connection.
std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

void Connection::rollback() {
  // Rolls back only when a transaction is open and ignores the result, so it can be called on any
  // error path.
  if (!sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::checkpoint_truncate() {
  sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Statement::Finalizer::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

notefile::VaultError Statement::error() const { return error_of(db_); }

notefile::Result<void> Statement::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  if (sqlite3_bind_text64(stmt_.get(), i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK) {
    return std::unexpected(error());
  }
  return {};
}

notefile::Result<void> Statement::bind(int i, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), i, value) != SQLITE_OK) return std::unexpected(error());
  return {};
}

notefile::Result<void> Statement::bind(int i, double value) {
  // NaN is bound as 0.0, so the value stored is a number rather than NULL.
  if (sqlite3_bind_double(stmt_.get(), i, std::isnan(value) ? 0.0 : value) != SQLITE_OK) {
    return std::unexpected(error());
  }
  return {};
}

notefile::Result<void> Statement::bind_null(int i) {
  if (sqlite3_bind_null(stmt_.get(), i) != SQLITE_OK) return std::unexpected(error());
  return {};
}

notefile::Result<void> Statement::bind_static(int i, std::string_view text) {
  // With SQLITE_STATIC, SQLite reads the caller's bytes in place. They must stay alive until the
  // parameter is rebound, cleared by reset, or the statement is finalized.
  if (sqlite3_bind_text64(stmt_.get(), i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) !=
      SQLITE_OK) {
    return std::unexpected(error());
  }
  return {};
}

notefile::Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error());
}

notefile::Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    // Any rows produced are stepped over and discarded until SQLITE_DONE.
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  // Bindings are cleared as well, so a statement that is reused must be bound again before each
  // run.
  sqlite3_clear_bindings(stmt_.get());
}

std::optional<std::string> Statement::text(int col) const {
  if (auto s = text_view(col)) return std::string(*s);
  return std::nullopt;
}

std::optional<std::string_view> Statement::text_view(int col) const {
  // The type is checked first, because sqlite3_column_text would convert other types to text. The
  // view points into SQLite's row buffer and lasts only until the next step, reset or finalize;
  // text() copies it.
  if (sqlite3_column_type(stmt_.get(), col) != SQLITE_TEXT) return std::nullopt;
  const std::string_view s = bytes(col);
  if (!util::valid_utf8(s)) return std::nullopt;
  return s;
}

std::optional<double> Statement::real(int col) const {
  const int t = sqlite3_column_type(stmt_.get(), col);
  // Integers are widened to double; text, blobs and NULL give nothing.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_double(stmt_.get(), col);
}

std::optional<std::int64_t> Statement::integer(int col) const {
  // Only integer storage is accepted; a float gives nothing rather than being truncated.
  if (sqlite3_column_type(stmt_.get(), col) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_.get(), col);
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }

std::string_view Statement::bytes(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
  // A NULL column gives an empty view, which cannot be told apart from empty text here; is_null
  // can.
  if (!p) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col))};
}

}  // namespace store
