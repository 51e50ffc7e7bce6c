#pragma once
// The one wrapper over SQLite's C interface: a connection and its prepared
// statements, each closed when dropped. Failures come back as values that
// carry SQLite's message. Stepping through rows either reaches the end or
// fails with an error; it never ends early without saying so.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "notefile/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Statement;

// Why a database could not be opened: SQLite's extended result code and
// its message.
struct OpenFailure {
  int code = 0;
  std::string message;
};

class Connection {
 public:
  enum class Mode {
    Existing,  // read and write a database that is there
    Create,  // the same, creating the file when missing (URIs accepted)
  };
  [[nodiscard]] static std::expected<Connection, OpenFailure> open(const std::filesystem::path& path,
                                                                   Mode mode);

  // Runs SQL without parameters or rows; it may hold several statements.
  [[nodiscard]] notefile::Result<void> exec(const char* sql);
  [[nodiscard]] notefile::Result<Statement> prepare(std::string_view sql);

  // How long a statement waits for a lock another connection holds.
  [[nodiscard]] notefile::Result<void> set_busy_timeout(int milliseconds);
  // Defines a function of two texts that answers 1 or 0 (0 when either
  // argument is NULL), for use in queries on this connection.
  [[nodiscard]] notefile::Result<void> define_predicate(const char* name,
                                                        bool (*predicate)(std::string_view,
                                                                          std::string_view));

  // The extended result code and message of the last call that failed.
  [[nodiscard]] int error_code() const;
  [[nodiscard]] notefile::VaultError error() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  [[nodiscard]] std::int64_t changes() const;
  [[nodiscard]] std::int64_t last_insert_rowid() const;
  // Rolls back the open transaction, if any. A failure leaves nothing to
  // do: what stays open is rolled back when the connection closes.
  void rollback();
  // Folds the write-ahead log into the database and empties it; a reader
  // that keeps it busy defers that, which is no error.
  void checkpoint_truncate();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
};

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  // A copy of the text is bound.
  [[nodiscard]] notefile::Result<void> bind(int i, std::string_view text);
  [[nodiscard]] notefile::Result<void> bind(int i, const std::string& text) {
    return bind(i, std::string_view(text));
  }
  [[nodiscard]] notefile::Result<void> bind(int i, const char* text) {
    return bind(i, std::string_view(text));
  }
  [[nodiscard]] notefile::Result<void> bind(int i, std::int64_t value);
  // NaN would be stored as NULL; it is stored as 0.
  [[nodiscard]] notefile::Result<void> bind(int i, double value);
  [[nodiscard]] notefile::Result<void> bind_null(int i);
  // Binds a text without a copy: it must outlive the next run and reset.
  [[nodiscard]] notefile::Result<void> bind_static(int i, std::string_view text);
  // Binds the values to ?first, ?first+1, ... in order.
  template <class... Values>
  [[nodiscard]] notefile::Result<void> bind_from(int first, const Values&... values) {
    notefile::Result<void> r;
    int i = first;
    ((r = r ? bind(i++, values) : r), ...);
    return r;
  }
  // Binds the values to ?1, ?2, ... in order.
  template <class... Values>
  [[nodiscard]] notefile::Result<void> bind_all(const Values&... values) {
    return bind_from(1, values...);
  }

  // True when a row is ready to be read, false at the end.
  [[nodiscard]] notefile::Result<bool> step();
  // Steps to the end; for statements without rows.
  [[nodiscard]] notefile::Result<void> run();
  // Calls `visit` with the statement at every row. `visit` returns nothing
  // or a Result<void>; an error from it or from stepping ends the rows and
  // is returned.
  template <class Visit>
  [[nodiscard]] notefile::Result<void> each_row(Visit&& visit) {
    for (;;) {
      auto row = step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Statement&>>) {
        visit(std::as_const(*this));
      } else if (auto r = visit(std::as_const(*this)); !r) {
        return r;
      }
    }
  }
  // Makes the statement ready to be bound and run again, bindings cleared.
  void reset();

  // Column readers: nothing when the column's type does not fit. Texts must
  // be valid UTF-8; views are valid until the next step or reset.
  [[nodiscard]] std::optional<std::string> text(int col) const;
  [[nodiscard]] std::optional<std::string_view> text_view(int col) const;
  [[nodiscard]] std::optional<double> real(int col) const;
  [[nodiscard]] std::optional<std::int64_t> integer(int col) const;
  [[nodiscard]] bool is_null(int col) const;
  // The column's bytes as text whatever they hold (NULL is empty).
  [[nodiscard]] std::string_view bytes(int col) const;

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const;
  };
  Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), stmt_(s) {}
  [[nodiscard]] notefile::VaultError error() const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace store
