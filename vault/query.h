#pragma once
// A small prepared-statement wrapper for the read queries kept outside
// index.cpp (links, tags, filtered lists) and the link updates of a move.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vault/error.h"

namespace vault {

class Query {
 public:
  static Result<Query> prepare(sqlite3* db, std::string_view sql);

  Result<void> bind(int i, std::string_view text);
  Result<void> bind(int i, std::int64_t value);

  // True while there is a row; an error ends the rows (see failed()).
  bool next();
  // Whether stepping ended on an error rather than at the end.
  bool failed() const { return failed_; }
  Result<void> run();  // steps to the end, for statements without rows
  void reset();

  // Nothing when the column is not valid UTF-8 text.
  std::optional<std::string> text(int col) const;
  std::optional<double> real(int col) const;
  std::optional<std::int64_t> integer(int col) const;
  bool is_null(int col) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  Query(sqlite3* db, sqlite3_stmt* s) : db_(db), stmt_(s) {}
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  bool failed_ = false;
};

VaultError sqlite_error(sqlite3* db);

// Runs SQL without parameters or rows (transaction control).
Result<void> exec_sql(sqlite3* db, const char* sql);

}  // namespace vault
