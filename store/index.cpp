#include "store/index.h"

#include <sqlite3.h>  // result codes only

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "notefile/inline_tags.h"
#include "notefile/links.h"
#include "store/body_tables.h"
#include "store/cjk_text.h"
#include "store/inline_tag_rows.h"
#include "store/search_syntax.h"
#include "util/fs.h"
#include "util/unicode.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// secure_delete: deleted rows and freed pages are overwritten with zeros.
// The page cache stays at SQLite's 2 MiB: a one-off read touches each page
// once, and a larger cache only costs it fresh memory for every page read.
constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;";

// The secondary indexes of vault_links; backlink lookups go by the
// resolved path, and an incremental reindex reads the names of the links
// without a target from the last one alone.
#define QUELM_LINK_INDEXES                                                          \
  "CREATE INDEX IF NOT EXISTS idx_vault_links_dst ON vault_links(dst_name);\n"      \
  "CREATE INDEX IF NOT EXISTS idx_vault_links_dst_path ON vault_links(dst_path);\n" \
  "CREATE INDEX IF NOT EXISTS idx_vault_links_targetless ON vault_links(dst_name) WHERE dst_path = '';\n"

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS vault_notes ("
    "path TEXT PRIMARY KEY, "
    "folder TEXT NOT NULL, "
    "title TEXT NOT NULL, "
    "note_type TEXT NOT NULL DEFAULT '', "
    "source_url TEXT NOT NULL DEFAULT '', "
    "tags TEXT NOT NULL DEFAULT '', "
    "status TEXT NOT NULL DEFAULT 'active', "
    "credibility REAL NOT NULL DEFAULT 0, "
    "frontmatter TEXT NOT NULL DEFAULT '{}', "
    "mtime REAL NOT NULL DEFAULT 0, "
    "size INTEGER NOT NULL DEFAULT 0, "
    "created_at REAL NOT NULL DEFAULT 0);\n"
    "CREATE INDEX IF NOT EXISTS idx_vault_notes_folder ON vault_notes(folder);\n"
    "CREATE TABLE IF NOT EXISTS vault_links ("
    "src_path TEXT NOT NULL, "
    "dst_name TEXT NOT NULL, "
    "dst_path TEXT NOT NULL DEFAULT '', "
    "kind TEXT NOT NULL DEFAULT 'links_to', "
    "source TEXT NOT NULL DEFAULT 'human', "
    "created_at REAL NOT NULL DEFAULT 0, "
    "PRIMARY KEY (src_path, dst_name, kind));\n" QUELM_LINK_INDEXES
    "CREATE VIRTUAL TABLE IF NOT EXISTS vault_fts USING fts5(path UNINDEXED, title, body);\n"
    "CREATE TABLE IF NOT EXISTS vault_vectors ("
    "path TEXT PRIMARY KEY, "
    "model TEXT NOT NULL, "
    "dims INTEGER NOT NULL, "
    "mtime REAL NOT NULL DEFAULT 0, "
    "vec BLOB NOT NULL);";

// The link keys of every note's title and file stem, for resolving a few
// links without reading every title. Kept by this program's writes and
// trusted only while the stamp (rowid, path and title of the last row of
// vault_notes after this program's last write) matches vault_notes. A row
// inserted by another program takes a rowid past the last one, so the
// stamp no longer matches and the table is built again from vault_notes
// when next needed. Rows deleted by another program need no rebuild:
// lookups join vault_notes and so never answer with a gone row. Other
// readers of the file can ignore both tables.
constexpr const char* kKeysSchema =
    "CREATE TABLE IF NOT EXISTS vault_link_keys ("
    "key TEXT NOT NULL, path TEXT NOT NULL, PRIMARY KEY (key, path)) WITHOUT ROWID;\n"
    "CREATE TABLE IF NOT EXISTS vault_link_keys_stamp ("
    "last_rowid INTEGER NOT NULL, path, title);";

// Search and its fallback take the query as ?1, then the filter's
// conditions, the limit and the offset. Each is its columns and its rows
// (counted alone for a total).
constexpr const char* kSearchColumns =
    "SELECT n.path, n.title, n.folder, snippet(vault_fts, 2, '', '', ' … ', 12) ";
constexpr const char* kSearchRows =
    "FROM vault_fts f JOIN vault_notes n ON n.path = f.path "
    "WHERE vault_fts MATCH ?1";
constexpr const char* kSearchOrder = " ORDER BY rank";
// The same in the table of CJK text (see cjk_text.h), whose snippets show a
// token a character: 24 of them.
constexpr const char* kCjkSearchColumns =
    "SELECT n.path, n.title, n.folder, snippet(vault_fts_cjk, 2, '', '', ' … ', 24) ";
constexpr const char* kCjkSearchRows =
    "FROM vault_fts_cjk f JOIN vault_notes n ON n.rowid = f.rowid AND n.path = f.path "
    "WHERE vault_fts_cjk MATCH ?1";
constexpr const char* kOutsideCjkText = " AND n.rowid NOT IN (SELECT rowid FROM vault_fts_cjk)";

constexpr const char* kFallbackColumns = "SELECT path, title, folder ";
constexpr const char* kFallbackRows = "FROM vault_notes WHERE (title LIKE ?1 OR tags LIKE ?1)";
constexpr const char* kFallbackOrder = " ORDER BY mtime DESC";
constexpr const char* kCountColumn = "SELECT COUNT(*) ";

// " LIMIT ?n OFFSET ?n+1".
std::string page_clause(int limit_param) {
  return " LIMIT ?" + std::to_string(limit_param) + " OFFSET ?" + std::to_string(limit_param + 1);
}

#define QUELM_NOTE_COLUMNS                                                                            \
  "path, folder, title, note_type, source_url, tags, status, credibility, frontmatter, mtime, size, " \
  "created_at"

// The filter's conditions and the limit follow.
constexpr const char* kListSql = "SELECT " QUELM_NOTE_COLUMNS " FROM vault_notes";
constexpr const char* kListOrder = " ORDER BY mtime DESC";

constexpr const char* kUpsertNoteSql = "INSERT OR REPLACE INTO vault_notes (" QUELM_NOTE_COLUMNS
                                       ")\n"
                                       "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";

#undef QUELM_NOTE_COLUMNS

constexpr const char* kInsertLinkSql =
    "INSERT OR REPLACE INTO vault_links (src_path, dst_name, dst_path, kind, source, created_at)\n"
    "VALUES (?1,?2,?3,?4,?5,?6)";

// Prepares, binds and runs a statement that returns no rows.
template <class... Values>
notefile::Result<void> execute(Connection& db, const char* sql, const Values&... values) {
  auto s = db.prepare(sql);
  if (!s) return std::unexpected(s.error());
  if (auto b = s->bind_all(values...); !b) return b;
  return s->run();
}

double now_seconds() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return duration<double>(since).count();
}

// The directory shown in the "cannot open" message.
std::string parent_text(const fs::path& path) {
  if (path.empty() || path.relative_path().empty()) return ".";
  return util::display_path(path.parent_path());
}

notefile::VaultError open_failure(const fs::path& path, int code, const std::string& message) {
  const int primary = code & 0xff;
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
    return notefile::VaultError::index_at(
        util::display_path(path),
        "unable to open it. WAL mode writes -wal and -shm beside the database, so " + parent_text(path) +
            " must be WRITABLE — being able to read the index is not enough");
  }
  return notefile::VaultError::index(message);
}

std::optional<notefile::Note> read_note_row(const Statement& s) {
  notefile::Note n;
  auto path = s.text(0), folder = s.text(1), title = s.text(2), type = s.text(3), url = s.text(4),
       tags = s.text(5), status = s.text(6), fm = s.text(8);
  auto cred = s.real(7), mtime = s.real(9), created = s.real(11);
  auto size = s.integer(10);
  if (!path || !folder || !title || !type || !url || !tags || !status || !fm || !cred || !mtime || !created ||
      !size) {
    return std::nullopt;
  }
  n.path = std::move(*path);
  n.folder = std::move(*folder);
  n.title = std::move(*title);
  n.note_type = std::move(*type);
  n.source_url = std::move(*url);
  n.tags = std::move(*tags);
  n.status = std::move(*status);
  n.credibility = *cred;
  n.frontmatter_json = std::move(*fm);
  n.mtime = *mtime;
  n.size = *size;
  n.created_at = *created;
  return n;
}

// Whether a stored `tags` value holds the tag or one nested below it
// (quelm_has_tag in queries).
bool tags_hold(std::string_view stored, std::string_view tag) {
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string_view::npos) comma = stored.size();
    if (notefile::tag_names(tag, util::trim(stored.substr(start, comma - start)))) return true;
    start = comma + 1;
  }
  return false;
}

// The number of parameters the filter's conditions take.
int filter_params(const NoteFilter& filter) {
  return static_cast<int>((filter.folder ? 1 : 0) + filter.tags.size());
}

// " AND ..." for the folder (parameter `next`) and each tag (the following
// parameters); `prefix` names the notes table (vault_notes when empty).
// Empty without a filter. A tag is found in the header's tags or among the
// tags written in the body, itself or nested below it (`tag/...`).
std::string filter_sql(std::string_view prefix, const NoteFilter& filter, int next) {
  std::string sql;
  const std::string p = prefix.empty() ? "vault_notes." : std::string(prefix);
  if (filter.folder) sql += " AND " + p + "folder = ?" + std::to_string(next++);
  for (std::size_t i = 0; i < filter.tags.size(); ++i) {
    // instr() passes over most rows without calling the function.
    const std::string param = "?" + std::to_string(next++);
    sql += " AND ((instr(" + p + "tags, " + param + ") > 0 AND quelm_has_tag(" + p + "tags, " + param +
           ")) OR EXISTS (SELECT 1 FROM vault_inline_tags t WHERE t.path = " + p +
           "path AND (t.tag = " + param + " OR (t.tag > " + param + " || '/' AND t.tag < " + param +
           " || '0'))))";
  }
  return sql;
}

notefile::Result<void> bind_filter(Statement& s, const NoteFilter& filter, int next) {
  if (filter.folder) {
    if (auto b = s.bind(next++, notefile::type_word(*filter.folder)); !b) return b;
  }
  for (const auto& t : filter.tags) {
    if (auto b = s.bind(next++, t); !b) return b;
  }
  return {};
}

// The statements of the note writes, in the order of the table below.
enum Sql : std::size_t {
  kNoteRowid,
  kUpsertNote,
  kDeleteLinks,
  kDeleteTextAt,
  kDeleteTextByPath,
  kTextRowidTaken,
  kInsertTextAuto,
  kInsertTextAt,
  kDeleteNote,
  kStampMatches,
  kAllEmpty,
  kDeleteStamp,
  kWriteStamp,
  kDeleteKey,
  kNoteTitle,
  kInsertKey,
  kKeyMatches,
  kSqlCount,
};

constexpr std::array<const char*, kSqlCount> kWriteSql = {
    "SELECT rowid FROM vault_notes WHERE path = ?1",
    kUpsertNoteSql,
    "DELETE FROM vault_links WHERE src_path = ?1",
    "DELETE FROM vault_fts WHERE rowid = ?1 AND path = ?2",
    "DELETE FROM vault_fts WHERE path = ?1",
    "SELECT 1 FROM vault_fts WHERE rowid = ?1",
    "INSERT INTO vault_fts (path, title, body) VALUES (?1,?2,?3)",
    "INSERT INTO vault_fts (rowid, path, title, body) VALUES (?1,?2,?3,?4)",
    "DELETE FROM vault_notes WHERE path = ?1",
    "SELECT (SELECT count(*) FROM vault_link_keys_stamp) = 1 AND EXISTS (SELECT 1 FROM "
    "vault_link_keys_stamp s, (SELECT rowid AS r, path AS p, title AS t FROM vault_notes "
    "ORDER BY rowid DESC LIMIT 1) n WHERE s.last_rowid = n.r AND s.path IS n.p AND s.title IS n.t)",
    "SELECT NOT EXISTS (SELECT 1 FROM vault_notes) AND NOT EXISTS (SELECT 1 FROM vault_link_keys) "
    "AND NOT EXISTS (SELECT 1 FROM vault_link_keys_stamp)",
    "DELETE FROM vault_link_keys_stamp",
    "INSERT INTO vault_link_keys_stamp (last_rowid, path, title) "
    "SELECT rowid, path, title FROM vault_notes ORDER BY rowid DESC LIMIT 1",
    "DELETE FROM vault_link_keys WHERE key = ?1 AND path = ?2",
    "SELECT title FROM vault_notes WHERE path = ?1",
    "INSERT OR IGNORE INTO vault_link_keys (key, path) VALUES (?1, ?2)",
    "SELECT n.path, n.title FROM vault_link_keys k JOIN vault_notes n ON n.path = k.path "
    "WHERE k.key = ?1",
};

}  // namespace

struct Index::Statements {
  explicit Statements(Connection connection) : db(std::move(connection)) {}

  // The statement, prepared on first use.
  notefile::Result<Statement*> get(Sql which) {
    auto& slot = cache[which];
    if (!slot) {
      auto s = db.prepare(kWriteSql[which]);
      if (!s) return std::unexpected(s.error());
      slot.emplace(std::move(*s));
    }
    return &*slot;
  }

  // Binds, runs to the end and resets (so that no statement stays active).
  template <class... Values>
  notefile::Result<void> run(Sql which, const Values&... values) {
    auto s = get(which);
    if (!s) return std::unexpected(s.error());
    notefile::Result<void> r = (*s)->bind_all(values...);
    if (r) r = (*s)->run();
    (*s)->reset();
    return r;
  }

  // The first column of the first row as an integer, if there is a row.
  template <class... Values>
  notefile::Result<std::optional<std::int64_t>> first_integer(Sql which, const Values&... values) {
    auto s = get(which);
    if (!s) return std::unexpected(s.error());
    std::optional<std::int64_t> value;
    const notefile::Result<void> bound = (*s)->bind_all(values...);
    notefile::Result<bool> row = bound ? (*s)->step() : std::unexpected(bound.error());
    if (row && *row) value = (*s)->integer(0);
    (*s)->reset();
    if (!row) return std::unexpected(row.error());
    return value;
  }

  // INSERT OR REPLACE of kLinkBatches[which] links in one statement: each
  // statement opens and closes a statement journal, which cost more than
  // writing the row itself. Rows are taken in order, so a later link with
  // the same key replaces an earlier one, as one statement a link does.
  notefile::Result<Statement*> link_batch(std::size_t which) {
    auto& slot = link_batches[which];
    if (!slot) {
      std::string sql = kInsertLinkSql;
      for (std::size_t row = 1; row < kLinkBatches[which]; ++row) {
        const std::size_t p = row * 6;
        sql += ",(?" + std::to_string(p + 1) + ",?" + std::to_string(p + 2) + ",?" + std::to_string(p + 3) +
               ",?" + std::to_string(p + 4) + ",?" + std::to_string(p + 5) + ",?" + std::to_string(p + 6) +
               ")";
      }
      auto st = db.prepare(sql);
      if (!st) return std::unexpected(st.error());
      slot.emplace(std::move(*st));
    }
    return &*slot;
  }

  // Writes the links, as many to a statement as the batch sizes allow.
  notefile::Result<void> insert_links(const std::string& src_path, const std::vector<notefile::Link>& links,
                                      double now) {
    std::size_t i = 0;
    for (std::size_t which = 0; which < kLinkBatches.size(); ++which) {
      const std::size_t rows = kLinkBatches[which];
      while (links.size() - i >= rows) {
        auto st = link_batch(which);
        if (!st) return std::unexpected(st.error());
        notefile::Result<void> r;
        // The links outlive the run, which resets the statement.
        for (std::size_t row = 0; r && row < rows; ++row) {
          const notefile::Link& l = links[i + row];
          const int p = static_cast<int>(row * 6);
          for (const auto& [offset, text] :
               {std::pair{1, &src_path}, {2, &l.dst_name}, {3, &l.dst_path}, {4, &l.kind}, {5, &l.source}}) {
            if (r) r = (*st)->bind_static(p + offset, *text);
          }
          if (r) r = (*st)->bind(p + 6, now);
        }
        if (r) r = (*st)->run();
        (*st)->reset();
        if (!r) return r;
        i += rows;
      }
    }
    return {};
  }

  static constexpr std::array<std::size_t, 3> kLinkBatches = {16, 4, 1};

  // Declared first, so closed after its statements are finalized.
  Connection db;
  std::array<std::optional<Statement>, kSqlCount> cache;
  std::array<std::optional<Statement>, kLinkBatches.size()> link_batches;
  InlineTagRows inline_tags;
  CjkTextRows cjk_text;
};

namespace {

// The full-text row of a note shares the rowid of its vault_notes row, so
// that it is found without scanning the table (the path column of a
// full-text table has no index). Rows stored otherwise are found by path;
// for a path without a note row that scan is made only when `scan_unknown`.
template <class Statements>
notefile::Result<void> delete_text(Statements& st, std::string_view path, std::optional<std::int64_t> rowid,
                                   bool scan_unknown) {
  if (rowid) {
    if (auto r = st.run(kDeleteTextAt, *rowid, path); !r) return r;
    if (st.db.changes() > 0) return {};
  } else if (!scan_unknown) {
    return {};
  }
  return st.run(kDeleteTextByPath, path);
}

template <class Statements>
notefile::Result<void> insert_text(Statements& st, std::int64_t rowid, std::string_view path,
                                   std::string_view title, std::string_view body) {
  auto taken = st.first_integer(kTextRowidTaken, rowid);
  if (!taken) return std::unexpected(taken.error());
  // The rowid is held by a row written otherwise: let SQLite choose one.
  if (*taken) return st.run(kInsertTextAuto, path, title, body);
  return st.run(kInsertTextAt, rowid, path, title, body);
}

}  // namespace

Index::Index(Connection db) : stmts_(std::make_unique<Statements>(std::move(db))) {}
Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;
Index::~Index() = default;

Connection& Index::connection() { return stmts_->db; }

notefile::Result<Index> Index::open(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(notefile::VaultError::index("the index path contains a NUL byte"));
  }
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      return std::unexpected(
          notefile::VaultError::io("create " + util::display_path(path.parent_path()), util::error_text(ec)));
    }
  }
  auto opened = Connection::open(path, Connection::Mode::Create);
  if (!opened) return std::unexpected(open_failure(path, opened.error().code, opened.error().message));
  Index index(std::move(*opened));
  Connection& db = index.connection();
  // The timeout comes before the pragmas: switching a new database to WAL
  // needs a lock that another process may hold at that moment.
  if (auto r = db.set_busy_timeout(5000); !r) return std::unexpected(r.error());
  // While another process opens or closes the file (its last connection
  // checkpoints and removes the log under an exclusive lock), the pragmas
  // can meet a lock SQLite does not wait for through the timeout: they are
  // tried again for as long.
  auto pragmas = db.exec(kPragmas);
  for (int waited = 0; !pragmas && (db.error_code() & 0xff) == SQLITE_BUSY && waited < 5000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pragmas = db.exec(kPragmas);
  }
  if (!pragmas) return std::unexpected(open_failure(path, db.error_code(), pragmas.error().detail));
  if (auto r = db.exec(kSchema); !r) return std::unexpected(r.error());
  if (auto r = db.exec(kKeysSchema); !r) return std::unexpected(r.error());
  if (auto r = create_body_tables(db); !r) return std::unexpected(r.error());
  if (auto r = db.define_predicate("quelm_has_tag", tags_hold); !r) return std::unexpected(r.error());
  return index;
}

notefile::Result<std::int64_t> Index::count() {
  auto s = connection().prepare("SELECT COUNT(*) FROM vault_notes");
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(connection().error());
  return s->integer(0).value_or(0);
}

notefile::Result<std::vector<Hit>> Index::search(std::string_view query, std::int64_t limit,
                                                 const NoteFilter& filter, QuerySyntax syntax) {
  auto page = search_page(query, 0, limit, filter, syntax, false);
  if (!page) return std::unexpected(page.error());
  return std::move(page->hits);
}

notefile::Result<HitPage> Index::search_page(std::string_view query, std::int64_t offset, std::int64_t limit,
                                             const NoteFilter& filter, QuerySyntax syntax, bool count) {
  HitPage page;
  std::vector<Hit>& hits = page.hits;
  const auto terms = tokens(query);
  const MatchPlan plan = match_plan(query, syntax);
  if (plan.main.empty()) return page;
  const int limit_param = 2 + filter_params(filter);
  const std::string conditions = filter_sql("n.", filter, 2);
  // Runs one full-text query for the rows from `skip` on, at most `most`;
  // false when it cannot be prepared.
  auto run = [&](const char* columns, const std::string& rows, const std::string& expr, std::int64_t skip,
                 std::int64_t most, bool spaced) -> notefile::Result<bool> {
    auto s = connection().prepare(columns + rows + conditions + kSearchOrder + page_clause(limit_param));
    if (!s) return false;
    auto b = s->bind(1, expr);
    if (b) b = bind_filter(*s, filter, 2);
    if (b) b = s->bind(limit_param, most);
    if (b) b = s->bind(limit_param + 1, skip);
    if (!b) return std::unexpected(b.error());
    auto r = s->each_row([&](const Statement& row) {
      auto path = row.text(0), title = row.text(1), folder = row.text(2), snippet = row.text(3);
      if (path && title && folder && snippet) {
        hits.push_back(Hit{std::move(*path), std::move(*title), std::move(*folder),
                           spaced ? unspaced_cjk(*snippet) : std::move(*snippet)});
      }
    });
    if (!r) return std::unexpected(r.error());
    return true;
  };
  // How many rows the query has; none when it cannot be prepared.
  auto rows_of = [&](const std::string& rows, const std::string& expr,
                     const std::string& where) -> notefile::Result<std::optional<std::int64_t>> {
    auto s = connection().prepare(kCountColumn + rows + where);
    if (!s) return std::nullopt;
    auto b = s->bind(1, expr);
    if (b) b = bind_filter(*s, filter, 2);
    if (!b) return std::unexpected(b.error());
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    return *row ? s->integer(0).value_or(0) : 0;
  };
  if (!plan.cjk.empty()) {
    // Notes with CJK text are searched in their table, the others in the
    // specified one; an unreadable extra table leaves the specified search.
    auto found = run(kCjkSearchColumns, kCjkSearchRows, plan.cjk, offset, limit, true);
    if (!found) return std::unexpected(found.error());
    if (*found) {
      std::int64_t cjk_total = offset + static_cast<std::int64_t>(hits.size());
      if (count || (offset > 0 && hits.empty())) {
        auto counted = rows_of(kCjkSearchRows, plan.cjk, conditions);
        if (!counted) return std::unexpected(counted.error());
        cjk_total = counted->value_or(0);
      }
      const auto left = limit - static_cast<std::int64_t>(hits.size());
      const std::string outside = std::string(kSearchRows) + kOutsideCjkText;
      bool more = true;
      if (left > 0) {
        auto ran = run(kSearchColumns, outside, plan.main, std::max<std::int64_t>(0, offset - cjk_total),
                       left, false);
        if (!ran) return std::unexpected(ran.error());
        more = *ran;
      }
      if (more && count) {
        auto counted = rows_of(outside, plan.main, conditions);
        if (!counted) return std::unexpected(counted.error());
        more = counted->has_value();
        page.total = cjk_total + counted->value_or(0);
      }
      if (more) return page;
    }
    hits.clear();
  }
  auto found = run(kSearchColumns, kSearchRows, plan.main, offset, limit, false);
  if (!found) return std::unexpected(found.error());
  if (*found) {
    if (count) {
      auto counted = rows_of(kSearchRows, plan.main, conditions);
      if (!counted) return std::unexpected(counted.error());
      page.total = counted->value_or(0);
    }
    return page;
  }
  // The full-text table is unusable: match titles and tags instead.
  std::string pattern = "%";
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) pattern += '%';
    pattern += terms[i];
  }
  pattern += '%';
  const std::string fallback_conditions = filter_sql("", filter, 2);
  auto s = connection().prepare(kFallbackColumns + std::string(kFallbackRows) + fallback_conditions +
                                kFallbackOrder + page_clause(limit_param));
  if (!s) return std::unexpected(s.error());
  auto b = s->bind(1, pattern);
  if (b) b = bind_filter(*s, filter, 2);
  if (b) b = s->bind(limit_param, limit);
  if (b) b = s->bind(limit_param + 1, offset);
  if (!b) return std::unexpected(b.error());
  auto r = s->each_row([&](const Statement& row) {
    auto path = row.text(0), title = row.text(1), folder = row.text(2);
    if (path && title && folder)
      hits.push_back(Hit{std::move(*path), std::move(*title), std::move(*folder), {}});
  });
  if (!r) return std::unexpected(r.error());
  if (count) {
    auto counted = rows_of(kFallbackRows, pattern, fallback_conditions);
    if (!counted) return std::unexpected(counted.error());
    if (!*counted) return std::unexpected(connection().error());
    page.total = **counted;
  }
  return page;
}

notefile::Result<std::vector<notefile::Note>> Index::list(const NoteFilter& filter, std::int64_t limit) {
  auto page = list_page(filter, 0, limit, false);
  if (!page) return std::unexpected(page.error());
  return std::move(page->notes);
}

notefile::Result<NotePage> Index::list_page(const NoteFilter& filter, std::int64_t offset, std::int64_t limit,
                                            bool count) {
  const int limit_param = 1 + filter_params(filter);
  std::string where;
  if (const std::string conditions = filter_sql("", filter, 1); !conditions.empty()) {
    where = " WHERE " + conditions.substr(std::string_view(" AND ").size());
  }
  auto s = connection().prepare(kListSql + where + kListOrder + page_clause(limit_param));
  if (!s) return std::unexpected(s.error());
  auto b = bind_filter(*s, filter, 1);
  if (b) b = s->bind(limit_param, limit);
  if (b) b = s->bind(limit_param + 1, offset);
  if (!b) return std::unexpected(b.error());
  NotePage page;
  auto r = s->each_row([&](const Statement& row) {
    if (auto n = read_note_row(row)) page.notes.push_back(std::move(*n));
  });
  if (!r) return std::unexpected(r.error());
  if (!count) return page;
  auto c = connection().prepare("SELECT COUNT(*) FROM vault_notes" + where);
  if (!c) return std::unexpected(c.error());
  if (b = bind_filter(*c, filter, 1); !b) return std::unexpected(b.error());
  auto row = c->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(connection().error());
  page.total = c->integer(0).value_or(0);
  return page;
}

notefile::Result<void> Index::write_note(const notefile::Note& n, const std::vector<notefile::Link>& links,
                                         std::string_view body) {
  Statements& st = *stmts_;
  const double now = now_seconds();
  auto old_rowid = st.first_integer(kNoteRowid, n.path);
  if (!old_rowid) return std::unexpected(old_rowid.error());
  if (keys_kept_ && *old_rowid) {
    if (auto r = delete_keys(n.path); !r) return r;
  }
  if (auto r = st.run(kUpsertNote, n.path, n.folder, n.title, n.note_type, n.source_url, n.tags, n.status,
                      n.credibility, n.frontmatter_json, n.mtime, n.size, n.created_at);
      !r) {
    return r;
  }
  const std::int64_t new_rowid = st.db.last_insert_rowid();
  if (keys_kept_) {
    if (auto r = write_keys(n.path, n.title); !r) return r;
  }
  if (auto r = st.run(kDeleteLinks, n.path); !r) return r;
  if (auto r = st.insert_links(n.path, links, now); !r) return r;
  if (auto r = st.inline_tags.replace(st.db, n.path, body, old_rowid->has_value()); !r) return r;
  // A new note has no text stored yet (orphans are pruned by full runs).
  pending_text_.push_back(PendingText{n.path, *old_rowid, false, new_rowid, n.title, std::string(body)});
  return {};
}

notefile::Result<void> Index::delete_note(std::string_view path) {
  Statements& st = *stmts_;
  auto rowid = st.first_integer(kNoteRowid, path);
  if (!rowid) return std::unexpected(rowid.error());
  if (keys_kept_ && *rowid) {
    if (auto r = delete_keys(path); !r) return r;
  }
  if (auto r = st.run(kDeleteNote, path); !r) return r;
  if (auto r = st.run(kDeleteLinks, path); !r) return r;
  if (auto r = st.inline_tags.remove(st.db, path); !r) return r;
  pending_text_.push_back(PendingText{std::string(path), *rowid, true, std::nullopt, {}, {}});
  return {};
}

notefile::Result<void> Index::write_pending_text() {
  Statements& st = *stmts_;
  for (const PendingText& t : pending_text_) {
    if (auto r = delete_text(st, t.path, t.old_rowid, t.scan_unknown); !r) return r;
    if (t.old_rowid) {
      if (auto r = st.cjk_text.remove(st.db, *t.old_rowid); !r) return r;
    }
    if (t.new_rowid) {
      if (auto r = insert_text(st, *t.new_rowid, t.path, t.title, t.body); !r) return r;
      if (auto r = st.cjk_text.insert(st.db, *t.new_rowid, t.path, t.title, t.body); !r) return r;
    }
  }
  pending_text_.clear();
  return {};
}

Index::Transaction::Transaction(Transaction&& other) noexcept
    : index_(std::exchange(other.index_, nullptr)) {}

Index::Transaction::~Transaction() { rollback(); }

void Index::Transaction::rollback() {
  if (!index_) return;
  index_->keys_kept_ = false;
  index_->pending_text_.clear();
  index_->connection().rollback();
  index_ = nullptr;
}

notefile::Result<void> Index::Transaction::upsert(const notefile::Note& note,
                                                  const std::vector<notefile::Link>& links,
                                                  std::string_view body) {
  return index_->write_note(note, links, body);
}

notefile::Result<void> Index::Transaction::remove(std::string_view path) { return index_->delete_note(path); }

notefile::Result<void> Index::Transaction::commit() {
  notefile::Result<void> r = index_->write_pending_text();
  // No other connection writes while the transaction holds the lock, so the
  // counted rows and the greatest rowid read now are those of the commit.
  if (r && index_->keys_kept_) {
    Statements& st = *index_->stmts_;
    r = st.run(kDeleteStamp);
    if (r) r = st.run(kWriteStamp);
  }
  if (r) r = index_->connection().exec("COMMIT");
  if (r) {
    index_->keys_kept_ = false;
    index_ = nullptr;
  }
  rollback();
  return r;
}

notefile::Result<Index::Transaction> Index::begin() {
  if (auto r = connection().exec("BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
  Transaction tx(*this);
  if (write_check_) {
    if (auto r = write_check_(connection()); !r) return std::unexpected(r.error());
  }
  if (auto r = track_keys(); !r) return std::unexpected(r.error());
  return tx;
}

notefile::Result<void> Index::upsert(const notefile::Note& n, const std::vector<notefile::Link>& links,
                                     std::string_view body) {
  auto tx = begin();
  if (!tx) return std::unexpected(tx.error());
  if (auto r = tx->upsert(n, links, body); !r) return r;
  return tx->commit();
}

notefile::Result<void> Index::remove(std::string_view path) {
  auto tx = begin();
  if (!tx) return std::unexpected(tx.error());
  if (auto r = tx->remove(path); !r) return r;
  return tx->commit();
}

notefile::Result<void> Index::erase_deleted_text() {
  // Merging every full-text segment into one drops the entries of deleted
  // and replaced rows; secure_delete zeroes the pages they leave free.
  if (auto r = connection().exec("INSERT INTO vault_fts(vault_fts) VALUES('optimize')"); !r) return r;
  if (auto r = optimize_cjk_text(connection()); !r) return r;
  // The write-ahead log still holds the old pages: fold it in and empty it.
  // A reader that keeps it busy defers this to the next run.
  connection().checkpoint_truncate();
  return {};
}

notefile::Result<void> Index::use_large_cache() { return connection().exec("PRAGMA cache_size=-32768;"); }

notefile::Result<void> Index::drop_link_indexes() {
  return connection().exec(
      "DROP INDEX IF EXISTS idx_vault_links_dst; DROP INDEX IF EXISTS idx_vault_links_dst_path; "
      "DROP INDEX IF EXISTS idx_vault_links_targetless;");
}

notefile::Result<void> Index::create_link_indexes() { return connection().exec(QUELM_LINK_INDEXES); }

notefile::Result<void> Index::prune_orphan_text() {
  return execute(connection(), "DELETE FROM vault_fts WHERE path NOT IN (SELECT path FROM vault_notes)");
}

notefile::Result<void> Index::for_each_stat(const std::function<void(std::string_view, StoredStat)>& visit) {
  auto s = connection().prepare("SELECT path, mtime, size FROM vault_notes");
  if (!s) return std::unexpected(s.error());
  return s->each_row([&](const Statement& row) {
    const auto path = row.text_view(0);
    const auto mtime = row.real(1);
    const auto size = row.integer(2);
    if (path && mtime && size) visit(*path, StoredStat{*mtime, *size});
  });
}

notefile::Result<void> Index::for_each_path_title(
    const std::function<void(std::string_view, std::string_view)>& visit) {
  auto s = connection().prepare("SELECT path, title FROM vault_notes");
  if (!s) return std::unexpected(s.error());
  return s->each_row([&](const Statement& row) {
    const auto path = row.text_view(0), title = row.text_view(1);
    if (path && title) visit(*path, *title);
  });
}

notefile::Result<bool> Index::keys_in_step() {
  auto matches = stmts_->first_integer(kStampMatches);
  if (!matches) return std::unexpected(matches.error());
  if (matches->value_or(0) == 1) return true;
  // No notes, no keys: a new index starts in step.
  auto empty = stmts_->first_integer(kAllEmpty);
  if (!empty) return std::unexpected(empty.error());
  return empty->value_or(0) == 1;
}

notefile::Result<void> Index::track_keys() {
  auto in_step = keys_in_step();
  if (!in_step) return std::unexpected(in_step.error());
  keys_kept_ = *in_step;
  if (!keys_kept_) return stmts_->run(kDeleteStamp);
  return {};
}

notefile::Result<void> Index::ensure_link_keys() {
  auto in_step = keys_in_step();
  if (!in_step) return std::unexpected(in_step.error());
  if (*in_step) return {};
  return rebuild_keys();
}

notefile::Result<void> Index::write_keys(std::string_view path, std::string_view title) {
  // Rows whose texts are not valid UTF-8 are never offered to a resolver.
  if (!util::valid_utf8(path) || !util::valid_utf8(title)) return {};
  for (const std::string& key : notefile::note_link_keys(path, title)) {
    if (auto r = stmts_->run(kInsertKey, key, path); !r) return r;
  }
  return {};
}

notefile::Result<void> Index::delete_keys(std::string_view path) {
  // The key rows of a path are found by the keys of its stored title; the
  // table has no index on paths alone.
  auto s = stmts_->get(kNoteTitle);
  if (!s) return std::unexpected(s.error());
  std::vector<std::string> keys;
  const notefile::Result<void> bound = (*s)->bind(1, path);
  notefile::Result<bool> row = bound ? (*s)->step() : std::unexpected(bound.error());
  if (row && *row) {
    if (const auto title = (*s)->text_view(0)) keys = notefile::note_link_keys(path, *title);
  }
  (*s)->reset();
  if (!row) return std::unexpected(row.error());
  for (const std::string& key : keys) {
    if (auto r = stmts_->run(kDeleteKey, key, path); !r) return r;
  }
  return {};
}

notefile::Result<void> Index::rebuild_keys() {
  auto tx = begin();
  if (!tx) return std::unexpected(tx.error());
  if (keys_kept_) return tx->commit();  // built meanwhile by another run
  if (auto r = connection().exec("DELETE FROM vault_link_keys"); !r) return r;
  {
    auto rows = connection().prepare("SELECT path, title FROM vault_notes");
    if (!rows) return std::unexpected(rows.error());
    auto r = rows->each_row([&](const Statement& row) -> notefile::Result<void> {
      const auto path = row.text_view(0), title = row.text_view(1);
      if (!path || !title) return {};
      return write_keys(*path, *title);
    });
    if (!r) return r;
  }
  keys_kept_ = true;
  return tx->commit();
}

notefile::Result<void> Index::for_each_key_match(
    const std::unordered_set<std::string>& keys,
    const std::function<void(std::string_view, std::string_view)>& visit) {
  if (keys.empty()) return {};
  // A key table that cannot be built (a read-only file, say) leaves the
  // reading of every title.
  if (!ensure_link_keys()) return for_each_path_title(visit);
  auto s = stmts_->get(kKeyMatches);
  if (!s) return std::unexpected(s.error());
  for (const std::string& key : keys) {
    notefile::Result<void> r = (*s)->bind(1, key);
    if (r) {
      r = (*s)->each_row([&](const Statement& row) {
        const auto path = row.text_view(0), title = row.text_view(1);
        if (path && title) visit(*path, *title);
      });
    }
    (*s)->reset();
    if (!r) return r;
  }
  return {};
}

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = util::decode_utf8(text, pos);
    if (cp != util::kReplacement && util::is_alphanumeric(cp)) {
      current.append(text.substr(at, pos - at));
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> distinct_terms(std::vector<std::string> terms) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  for (auto& t : terms) {
    if (seen.insert(util::to_lower(t)).second) out.push_back(std::move(t));
  }
  return out;
}

std::string fts_match_expr(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms) {
    if (!out.empty()) out += ' ';
    out += '"';
    out += t;
    out += "\"*";
  }
  return out;
}

}  // namespace store
