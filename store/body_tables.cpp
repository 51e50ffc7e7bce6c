/*
 * Creates the inline-tag and CJK full-text tables and manages a marker table,
 * vault_body_rows_behind, whose existence alone means the notes already indexed lack rows in them.
 * create_body_tables decides whether to make the marker, body_rows_behind tests for it, and
 * mark_body_rows_current drops it.
 */
#include "store/body_tables.h"

#include "store/cjk_text.h"
#include "store/inline_tag_rows.h"

namespace store {

namespace {

// Whether the query's first column of its first row is 1.
bool answers_yes(Connection& db, const char* sql) {
  auto s = db.prepare(sql);
  if (!s) return false;
  auto row = s->step();
  // A failed prepare, a failed step or an empty result all count as no.
  return row && *row && s->integer(0) == 1;
}

}  // namespace

notefile::Result<void> create_body_tables(Connection& db) {
  // This must be checked before the schemas run, because they create vault_fts_cjk; afterwards the
  // table would always exist.
  const bool had =
      answers_yes(db, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'vault_fts_cjk')");
  if (auto r = db.exec(kInlineTagsSchema); !r) return r;
  if (auto r = db.exec(kCjkTextSchema); !r) return r;
  // The marker is made only when vault_fts_cjk is new and vault_notes already has rows. A new
  // empty index, or one that had the table before, gets no marker.
  if (had || !answers_yes(db, "SELECT EXISTS (SELECT 1 FROM vault_notes)")) return {};
  return db.exec("CREATE TABLE IF NOT EXISTS vault_body_rows_behind (since REAL)");
}

bool body_rows_behind(Connection& db) {
  return answers_yes(db, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'vault_body_rows_behind')");
}

notefile::Result<void> mark_body_rows_current(Connection& db) {
  return db.exec("DROP TABLE IF EXISTS vault_body_rows_behind");
}

}  // namespace store
