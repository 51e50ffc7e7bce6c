#include "store/removed_text.h"

namespace store {

namespace {

// Both full-text tables (vault_fts and the CJK one) tokenize alike, so the
// copies are tokenized as the originals were.
constexpr const char* kTables =
    "CREATE VIRTUAL TABLE removed_text.text USING fts5(title, body);"
    "CREATE VIRTUAL TABLE removed_text.text_words USING fts5vocab(text, row);"
    "CREATE VIRTUAL TABLE removed_text.cjk USING fts5(title, body);"
    "CREATE VIRTUAL TABLE removed_text.cjk_words USING fts5vocab(cjk, row);";

// A note's text rows share its rowid and carry its path.
constexpr const char* kKeepText =
    "INSERT INTO removed_text.text (title, body) SELECT f.title, f.body FROM main.vault_notes n "
    "JOIN main.vault_fts f ON f.rowid = n.rowid AND f.path = n.path WHERE n.path = ?1";
constexpr const char* kKeepCjk =
    "INSERT INTO removed_text.cjk (title, body) SELECT f.title, f.body FROM main.vault_notes n "
    "JOIN main.vault_fts_cjk f ON f.rowid = n.rowid AND f.path = n.path WHERE n.path = ?1";
constexpr const char* kHasRow = "SELECT 1 FROM main.vault_notes WHERE path = ?1";

// A one-term phrase query finds the term's first live row and stops; the
// vocabulary table would count every row that holds it.
constexpr const char* kTextLeftBehind =
    "SELECT 1 FROM removed_text.text_words w WHERE NOT EXISTS (SELECT 1 FROM main.vault_fts "
    "WHERE vault_fts MATCH '\"' || replace(w.term, '\"', '\"\"') || '\"') LIMIT 1";
constexpr const char* kCjkLeftBehind =
    "SELECT 1 FROM removed_text.cjk_words w WHERE NOT EXISTS (SELECT 1 FROM main.vault_fts_cjk "
    "WHERE vault_fts_cjk MATCH '\"' || replace(w.term, '\"', '\"\"') || '\"') LIMIT 1";

notefile::Result<bool> any_row(Connection& db, const char* sql) {
  auto s = db.prepare(sql);
  if (!s) return std::unexpected(s.error());
  return s->step();
}

notefile::Result<void> run(Statement& s, std::string_view path) {
  auto r = s.bind(1, path);
  if (r) r = s.run();
  s.reset();
  return r;
}

}  // namespace

RemovedText::~RemovedText() {
  keep_text_.reset();
  keep_cjk_.reset();
  if (attached_) {
    [[maybe_unused]] const auto detached = db_.exec("DETACH removed_text");
  }
}

notefile::Result<void> RemovedText::start() {
  if (auto r = db_.exec("ATTACH ':memory:' AS removed_text"); !r) return r;
  attached_ = true;
  if (auto r = db_.exec(kTables); !r) return r;
  auto text = db_.prepare(kKeepText);
  if (!text) return std::unexpected(text.error());
  auto cjk = db_.prepare(kKeepCjk);
  if (!cjk) return std::unexpected(cjk.error());
  keep_text_.emplace(std::move(*text));
  keep_cjk_.emplace(std::move(*cjk));
  return {};
}

notefile::Result<void> RemovedText::keep(std::string_view path) {
  if (!keep_text_ || !keep_cjk_)
    return std::unexpected(notefile::VaultError::index("removed text not started"));
  if (auto r = run(*keep_text_, path); !r) return r;
  if (db_.changes() == 0) {
    // No text row beside the note row: its text, if any, is elsewhere.
    auto s = db_.prepare(kHasRow);
    if (!s) return std::unexpected(s.error());
    if (auto b = s->bind(1, path); !b) return b;
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (*row) untracked_ = true;
  }
  return run(*keep_cjk_, path);
}

notefile::Result<bool> RemovedText::words_left_behind() {
  if (untracked_) return true;
  auto text = any_row(db_, kTextLeftBehind);
  if (!text || *text) return text;
  return any_row(db_, kCjkLeftBehind);
}

}  // namespace store
