#pragma once
// A statement prepared on first use and kept, for writes made note by note.
#include <optional>

#include "store/sqlite.h"

namespace store {

class CachedStatement {
 public:
  explicit CachedStatement(const char* sql) : sql_(sql) {}

  // Binds the values to ?1, ?2, ..., runs to the end and resets.
  template <class... Values>
  [[nodiscard]] notefile::Result<void> run(Connection& db, const Values&... values) {
    if (!stmt_) {
      auto s = db.prepare(sql_);
      if (!s) return std::unexpected(s.error());
      stmt_.emplace(std::move(*s));
    }
    notefile::Result<void> r = stmt_->bind_all(values...);
    if (r) r = stmt_->run();
    stmt_->reset();
    return r;
  }

 private:
  const char* sql_;
  std::optional<Statement> stmt_;
};

}  // namespace store
