/*
 * Tests store::Index against a real SQLite file in a temporary directory. They cover opening and
 * its failures, tokenizing and match expressions, search ranking and the fallback when the
 * full-text table is a plain table, filtered listing, upserts, removals and transactions, text
 * rows written by other means, and reads over a damaged page. A second raw sqlite3 connection
 * (Raw) inspects or tampers with the database between Index calls. It therefore sees only what
 * other connections see, which is how the transaction tests show that nothing appears before
 * commit. make_note and link build minimal inputs for upsert.
 */
#include "store/index.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>
#include <algorithm>

#include <cmath>
#include <fstream>

#include "store/links_query.h"
#include "store/tags_query.h"
#include "testing/damaged_index.h"
#include "testing/program.h"

namespace store {

namespace fs = std::filesystem;
namespace {

using testing_support::TempDir;

// A second, raw connection for looking at (or tampering with) the database.
struct Raw {
  sqlite3* db = nullptr;
  // A connection of its own, separate from the Index's. Its view of the file is the one other
  // processes would get.
  explicit Raw(const fs::path& p) { sqlite3_open(p.c_str(), &db); }
  ~Raw() { sqlite3_close(db); }
  void exec(const char* sql) const {
    // An ASSERT in a helper returns from exec only: the test is marked failed, and the caller's
    // next line still runs.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  // The first column of every row as text, with SQL NULL read as the string "NULL". Queries that
  // glue several counts together with || come back as one comparable string.
  std::vector<std::string> column(const char* sql) const {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(s, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(s);
    return out;
  }
};

// note_type copies the folder word. size 10 and created_at equal to mtime are fixed so that the
// list test can check them after a round trip (size 10, created_at 25 for d).
notefile::Note make_note(std::string path, std::string folder, std::string title, double mtime) {
  notefile::Note n;
  n.path = std::move(path);
  n.folder = std::move(folder);
  n.title = std::move(title);
  n.note_type = n.folder;
  n.status = "active";
  n.frontmatter_json = "{}";
  n.mtime = mtime;
  n.size = 10;
  n.created_at = mtime;
  return n;
}

notefile::Link link(std::string name, std::string kind = "links_to") {
  return notefile::Link{std::move(name), "", std::move(kind), "human", {}};
}

// A failed read records a test failure but still returns whatever rows were gathered before it.
std::vector<std::pair<std::string, std::string>> path_titles(Index& idx) {
  std::vector<std::pair<std::string, std::string>> out;
  EXPECT_TRUE(
      idx.for_each_path_title([&](std::string_view p, std::string_view t) { out.emplace_back(p, t); }));
  return out;
}

class IndexTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Two directory levels that do not exist yet, so every open here also exercises creating the
  // parent directories.
  fs::path db_path = tmp.path / "cache" / "deeper" / "vault-index.db";
  Index open() {
    auto i = Index::open(db_path);
    EXPECT_TRUE(i) << (i ? "" : i.error().display());
    return std::move(*i);
  }
  // Paths in the order search returns them, limit 10 unless given.
  std::vector<std::string> search_paths(Index& idx, std::string_view q, std::int64_t limit = 10) {
    auto hits = idx.search(q, limit);
    EXPECT_TRUE(hits);
    std::vector<std::string> out;
    for (const auto& h : *hits) out.push_back(h.path);
    return out;
  }
};

// Comparing every object's SQL before and after a second open shows that reopening an existing
// index changes no table, index or trigger.
TEST_F(IndexTest, OpenCreatesDirectoryAndSchemaIdempotently) {
  {
    auto idx = open();
  }
  ASSERT_TRUE(fs::is_regular_file(db_path));
  const char* objects =
      "SELECT name FROM sqlite_master WHERE name IN ('vault_notes','idx_vault_notes_folder','vault_links',"
      "'idx_vault_links_dst','vault_fts','vault_vectors') ORDER BY name";
  Raw raw(db_path);
  const auto before = raw.column("SELECT sql FROM sqlite_master ORDER BY name");
  EXPECT_EQ(raw.column(objects).size(), 6u);
  // Read through the raw connection, so WAL is shown to be recorded in the file itself, not just
  // set on the Index's connection.
  EXPECT_EQ(raw.column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(raw.column("SELECT group_concat(name, ',') FROM pragma_table_info('vault_notes')"),
            std::vector<std::string>{"path,folder,title,note_type,source_url,tags,status,credibility,"
                                     "frontmatter,mtime,size,created_at"});
  {
    auto idx = open();
  }
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master ORDER BY name"), before);
}

TEST_F(IndexTest, OpenFailures) {
  // A garbage file is reported, not a crash.
  fs::create_directories(db_path.parent_path());
  // 4096 bytes of 'x' have no SQLite header, so SQLite answers "file is not a database", wrapped
  // as an Index error.
  std::ofstream(db_path) << std::string(4096, 'x');
  auto bad = Index::open(db_path);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, notefile::VaultError::Kind::Index);
  EXPECT_EQ(bad.error().display(), "index: file is not a database");

  // A parent that is a file cannot be created.
  auto under_file = Index::open(db_path / "x.db");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().kind, notefile::VaultError::Kind::Io);
  EXPECT_TRUE(under_file.error().display().starts_with("create " + db_path.string() + ": "))
      << under_file.error().display();
}

// The message expected when SQLite cannot open the file, naming the directory that must be
// writable for the -wal and -shm files.
std::string cannot_open(const fs::path& db, const std::string& dir) {
  return "index at " + db.string() +
         ": unable to open it. WAL mode writes -wal and -shm beside the database, so " + dir +
         " must be WRITABLE — being able to read the index is not enough";
}

// A directory at the database's own path opens as nothing SQLite can use, which gives an IndexAt
// error rather than Io.
TEST_F(IndexTest, UnopenableDatabaseNamesItsDirectory) {
  // A directory where the database file should be.
  fs::create_directories(db_path);
  const auto dir = Index::open(db_path);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().kind, notefile::VaultError::Kind::IndexAt);
  EXPECT_EQ(dir.error().display(), cannot_open(db_path, db_path.parent_path().string()));
#ifdef __linux__
  // A directory nobody can create files in, whoever runs the test.
  const auto proc = Index::open("/proc/quelm-index.db");
  ASSERT_FALSE(proc);
  EXPECT_EQ(proc.error().display(), cannot_open("/proc/quelm-index.db", "/proc"));
#endif
  // Root ignores permission bits, so the read-only directory case only fails as expected for other
  // users.
  if (geteuid() != 0) {
    const fs::path ro = tmp.path / "ro";
    fs::create_directories(ro);
    // Read and search but no write: the directory can be listed and entered, yet no file can be
    // created in it.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = Index::open(ro / "i.db");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), cannot_open(ro / "i.db", ro.string()));
  }
}

// "½" is kept as a term because it is a Unicode number. The literal "a\xff" "b" is split because a
// C++ hex escape would otherwise swallow the following b. The stray 0xff byte then acts as a
// separator.
TEST(Tokens, SplitAtEverythingButLettersAndNumbers) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"--", {}},
      {"x+y", {"x", "y"}},
      {"e-mail", {"e", "mail"}},
      {"snake_case \"quoted\" AND", {"snake", "case", "quoted", "AND"}},
      {"Café ½ 東京", {"Café", "½", "東京"}},
      {"a\xff"
       "b",
       {"a", "b"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(tokens(in), want) << in;
  // Each term is quoted and followed by * for a prefix match; no terms give an empty expression.
  EXPECT_EQ(fts_match_expr({"x", "y"}), "\"x\"* \"y\"*");
  EXPECT_EQ(fts_match_expr({}), "");
  // Repeats are compared case-blind and the first spelling wins, so "Scaling" stays while
  // "scaling" and "SCALING" go. "law" is distinct from "laws".
  EXPECT_EQ(distinct_terms({"Scaling", "laws", "scaling", "SCALING", "law", "laws"}),
            (std::vector<std::string>{"Scaling", "laws", "law"}));
}

TEST_F(IndexTest, SearchNeedsEveryPrefixAndRanksBestFirst) {
  auto idx = open();
  const notefile::Note a = make_note("Raw/a.md", "raw", "Email etiquette", 1);
  const notefile::Note b = make_note("Raw/b.md", "raw", "Mixing", 2);
  const notefile::Note c = make_note("Raw/c.md", "raw", "Scaling laws", 3);
  ASSERT_TRUE(idx.upsert(a, {}, "how to write e-mail politely"));
  ASSERT_TRUE(idx.upsert(b, {}, "x only here, and yonder y"));
  ASSERT_TRUE(idx.upsert(c, {}, "scaling scaling scaling laws laws\nsecond line about scaling"));

  // "x+y" becomes the terms x and y. Only b holds a word starting with each (x, and y or yonder).
  EXPECT_EQ(search_paths(idx, "x+y"), std::vector<std::string>{"Raw/b.md"});
  EXPECT_EQ(search_paths(idx, "e-mail"), std::vector<std::string>{"Raw/a.md"});
  EXPECT_EQ(search_paths(idx, "yond"), std::vector<std::string>{"Raw/b.md"});
  EXPECT_TRUE(search_paths(idx, "--").empty());
  EXPECT_TRUE(search_paths(idx, "nothing matches").empty());
  // Quotes and FTS5 operators are only separators or plain words.
  EXPECT_EQ(search_paths(idx, "\"scaling\" OR) NEAR(*"), std::vector<std::string>{});
  // The quote splits the word into "scal" and "ing". No word starts with "ing", so there is no
  // hit.
  EXPECT_EQ(search_paths(idx, "scal\"ing"), std::vector<std::string>{});
  EXPECT_EQ(search_paths(idx, "\"scaling\" laws^"), std::vector<std::string>{"Raw/c.md"});

  ASSERT_TRUE(idx.upsert(make_note("Raw/d.md", "raw", "Other", 4), {}, "one mention of scaling"));
  // With a limit of 1, c outranks d: c has "scaling" in its title and three times in its body,
  // against d's single mention.
  EXPECT_EQ(search_paths(idx, "scaling", 1), std::vector<std::string>{"Raw/c.md"});
  auto hits = idx.search("second", 10);
  ASSERT_TRUE(hits && hits->size() == 1);
  EXPECT_EQ((*hits)[0].title, "Scaling laws");
  EXPECT_EQ((*hits)[0].folder, "raw");
  // The snippet keeps the body's newline between the two lines.
  EXPECT_NE((*hits)[0].snippet.find("laws\nsecond line"), std::string::npos) << (*hits)[0].snippet;
}

TEST_F(IndexTest, SearchFallsBackToTitlesAndTagsWithoutTheFullTextTable) {
  // An old or damaged index whose full-text table is a plain table.
  fs::create_directories(db_path.parent_path());
  // The plain table exists before the Index first opens, and opening leaves it as it is. Search
  // therefore has no FTS5 table to query.
  Raw(db_path).exec("CREATE TABLE vault_fts (path, title, body)");
  auto idx = open();
  notefile::Note a = make_note("Raw/a.md", "raw", "Deep Learning notes", 1);
  notefile::Note b = make_note("Raw/b.md", "raw", "Cooking", 2);
  b.tags = "learning, deep";
  notefile::Note c = make_note("Raw/c.md", "raw", "Learning deep things", 3);
  for (const notefile::Note* n : {&a, &b, &c}) ASSERT_TRUE(idx.upsert(*n, {}, "body"));
  auto hits = idx.search("deep learning", 10);
  ASSERT_TRUE(hits);
  // The fallback matches the whole query as one phrase. c's title has the words in the other
  // order, and b's tags ("learning, deep") are reversed too, so only a matches.
  ASSERT_EQ(hits->size(), 1u);  // the terms in order, any case
  EXPECT_EQ((*hits)[0].path, "Raw/a.md");
  EXPECT_EQ((*hits)[0].snippet, "");
  // Every note matches "learning", b through its tags. They come most recently modified first: c
  // (3), b (2), a (1).
  EXPECT_EQ(search_paths(idx, "LEARNING"), (std::vector<std::string>{"Raw/c.md", "Raw/b.md", "Raw/a.md"}));
  EXPECT_EQ(search_paths(idx, "learning", 2), (std::vector<std::string>{"Raw/c.md", "Raw/b.md"}));
}

TEST_F(IndexTest, ListFiltersByFolderNewestFirstAndSkipsBadRows) {
  auto idx = open();
  ASSERT_TRUE(idx.upsert(make_note("Wiki/Concepts/a.md", "concept", "A", 10), {}, ""));
  ASSERT_TRUE(idx.upsert(make_note("Wiki/Concepts/b.md", "concept", "B", 30), {}, ""));
  ASSERT_TRUE(idx.upsert(make_note("Raw/c.md", "raw", "C", 20), {}, ""));
  notefile::Note d = make_note("Wiki/Concepts/d.md", "concept", "D", 25);
  d.credibility = 0.5;
  d.frontmatter_json = "{\"x\":\"y\"}";
  ASSERT_TRUE(idx.upsert(d, {}, ""));
  // size holds the text 'ten', and mtime 99 makes this the newest row, so it sorts first in every
  // listing.
  Raw(db_path).exec(
      "INSERT INTO vault_notes (path, folder, title, size, mtime) VALUES ('Raw/bad.md','raw','Bad','ten', "
      "99)");

  // The concept notes ordered by mtime: b 30, d 25, a 10. The raw notes are left out.
  auto concepts = idx.list(notefile::Folder::Concept, 10);
  ASSERT_TRUE(concepts);
  std::vector<std::string> paths;
  for (const auto& n : *concepts) paths.push_back(n.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"Wiki/Concepts/b.md", "Wiki/Concepts/d.md", "Wiki/Concepts/a.md"}));
  const notefile::Note& got = (*concepts)[1];
  EXPECT_EQ(got.credibility, 0.5);
  EXPECT_EQ(got.frontmatter_json, "{\"x\":\"y\"}");
  EXPECT_EQ(got.size, 10);
  EXPECT_EQ(got.created_at, 25);

  // The limit applies in SQL, so the skipped row takes one of the three places.
  auto all = idx.list(std::nullopt, 3);
  ASSERT_TRUE(all) << all.error().display();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].path, "Wiki/Concepts/b.md");  // the bad row (mtime 99) is skipped
  EXPECT_EQ((*all)[1].path, "Wiki/Concepts/d.md");
  // count covers every row, the unreadable one included: four upserts plus the raw insert give 5.
  EXPECT_EQ(idx.count().value_or(-1), 5);
  std::vector<std::pair<std::string, double>> stats;
  ASSERT_TRUE(idx.for_each_stat([&](std::string_view p, StoredStat s) { stats.emplace_back(p, s.mtime); }));
  std::sort(stats.begin(), stats.end());
  ASSERT_EQ(stats.size(), 4u);  // the row whose size is not a number is left out
  EXPECT_EQ(stats[0], (std::pair<std::string, double>{"Raw/c.md", 20}));
  // Only path and title are read here, so the row with the bad size still counts.
  EXPECT_EQ(path_titles(idx).size(), 5u);  // its path and title read fine
}

TEST_F(IndexTest, UpsertReplacesEverythingAndRemoveDeletesEverything) {
  auto idx = open();
  notefile::Note n = make_note("Raw/n.md", "raw", "First", 1);
  // Three identical "B" links and one "B" of another kind, all replaced wholesale by the next
  // upsert.
  ASSERT_TRUE(idx.upsert(n, {link("A"), link("B"), link("B"), link("B", "supersedes")}, "first body"));
  n.title = "Second";
  // A NaN credibility is read back as 0.0 in the stored row.
  n.credibility = NAN;
  ASSERT_TRUE(idx.upsert(n, {link("C")}, "second body"));

  Raw raw(db_path);
  EXPECT_EQ(raw.column("SELECT title || ' ' || credibility FROM vault_notes"),
            std::vector<std::string>{"Second 0.0"});
  EXPECT_EQ(raw.column("SELECT body FROM vault_fts"), std::vector<std::string>{"second body"});
  EXPECT_EQ(raw.column("SELECT dst_name FROM vault_links"), std::vector<std::string>{"C"});

  // Duplicate (name, kind) pairs are stored once, while the same name under another kind gets its
  // own row: three links give two rows.
  ASSERT_TRUE(idx.upsert(n, {link("D"), link("D"), link("D", "supersedes")}, "x"));
  EXPECT_EQ(raw.column("SELECT dst_name || ' ' || kind FROM vault_links ORDER BY kind"),
            (std::vector<std::string>{"D links_to", "D supersedes"}));

  // Removing an unknown path succeeds and leaves the one stored note alone.
  EXPECT_TRUE(idx.remove("Raw/unknown.md"));
  EXPECT_EQ(idx.count().value_or(-1), 1);
  EXPECT_TRUE(idx.remove("Raw/n.md"));
  EXPECT_EQ(raw.column("SELECT (SELECT count(*) FROM vault_notes) || (SELECT count(*) FROM vault_links) || "
                       "(SELECT count(*) FROM vault_fts)"),
            std::vector<std::string>{"000"});
}

TEST_F(IndexTest, FailedUpsertRollsBackAndKeepsTheOldRows) {
  auto idx = open();
  notefile::Note n = make_note("Raw/n.md", "raw", "Old", 1);
  ASSERT_TRUE(idx.upsert(n, {link("keep")}, "old body"));
  Raw raw(db_path);
  // The trigger lets the "fine" link in and aborts on "boom". The first link row is already
  // written when the upsert fails.
  raw.exec(
      "CREATE TRIGGER boom BEFORE INSERT ON vault_links WHEN NEW.dst_name = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'link refused'); END");
  n.title = "New";
  const auto r = idx.upsert(n, {link("fine"), link("boom")}, "new body");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "index: link refused");
  // The note row, the earlier links and the old text all survive, so every write of the failed
  // upsert was rolled back together.
  EXPECT_EQ(raw.column("SELECT title FROM vault_notes"), std::vector<std::string>{"Old"});
  EXPECT_EQ(raw.column("SELECT dst_name FROM vault_links"), std::vector<std::string>{"keep"});
  EXPECT_EQ(raw.column("SELECT body FROM vault_fts"), std::vector<std::string>{"old body"});
  // The connection is usable again afterwards.
  EXPECT_TRUE(idx.upsert(n, {link("fine")}, "new body"));
}

TEST_F(IndexTest, TransactionsShowTheirWritesOnlyOnCommitAndRollBackWhenDropped) {
  auto idx = open();
  Raw raw(db_path);
  const auto counts = [&] {
    // Notes, links and text rows as one string: "212" means 2 notes, 1 link and 2 text rows.
    return raw
        .column(
            "SELECT (SELECT count(*) FROM vault_notes) || (SELECT count(*) FROM vault_links) || "
            "(SELECT count(*) FROM vault_fts)")
        .at(0);
  };
  const notefile::Note a = make_note("Raw/a.md", "raw", "A", 1), b = make_note("Raw/b.md", "raw", "B", 2);
  {
    auto tx = idx.begin();
    ASSERT_TRUE(tx) << tx.error().display();
    ASSERT_TRUE(tx->upsert(a, {link("B")}, "alpha"));
    ASSERT_TRUE(tx->upsert(b, {}, "beta"));
    EXPECT_EQ(counts(), "000");  // not visible before commit
  }
  EXPECT_EQ(counts(), "000");  // dropped: rolled back
  {
    auto tx = idx.begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->upsert(a, {link("B")}, "alpha"));
    ASSERT_TRUE(tx->upsert(b, {}, "beta"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(counts(), "212");
  // Moved transactions end once; a removal rolled back keeps the rows.
  {
    auto tx = idx.begin();
    ASSERT_TRUE(tx);
    // The moved-from transaction holds no Index any more, so only `moved` rolls back when the
    // scope ends, and it does so once.
    Index::Transaction moved(std::move(*tx));
    ASSERT_TRUE(moved.remove("Raw/a.md"));
  }
  EXPECT_EQ(counts(), "212");
  auto tx = idx.begin();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->remove("Raw/a.md"));
  ASSERT_TRUE(tx->commit());
  // Removing a deletes its note row, its one link and its text row, leaving b's rows: "101".
  EXPECT_EQ(counts(), "101");
}

TEST_F(IndexTest, TextRowsWrittenByOtherMeansAreStillReplaced) {
  auto idx = open();
  Raw raw(db_path);
  // Text rows under rowids that do not follow the note rows: one for a note
  // about to be written, one sitting where the next note row's rowid falls.
  raw.exec("INSERT INTO vault_notes (path, folder, title) VALUES ('Raw/old.md', 'raw', 'Old')");
  // Rowid 500 holds the text for a note about to be upserted, far from its note row's rowid.
  raw.exec(
      "INSERT INTO vault_fts (rowid, path, title, body) VALUES (500, 'Raw/old.md', 'Old', 'stale words')");
  // A text row for another path sits at rowid 2, where the next note row's rowid is expected to
  // fall. Writing a note's text must not overwrite or duplicate it.
  raw.exec(
      "INSERT INTO vault_fts (rowid, path, title, body) VALUES (2, 'Raw/other.md', 'Other', 'other words')");
  notefile::Note n = make_note("Raw/old.md", "raw", "Old", 1);
  ASSERT_TRUE(idx.upsert(n, {}, "fresh words"));
  ASSERT_TRUE(idx.upsert(n, {}, "fresher words"));
  // Both upserts replaced the stale text by path, leaving one row for old.md, and the unrelated
  // row at rowid 2 is intact.
  EXPECT_EQ(raw.column("SELECT path || ':' || body FROM vault_fts ORDER BY path"),
            (std::vector<std::string>{"Raw/old.md:fresher words", "Raw/other.md:other words"}));
  ASSERT_TRUE(idx.remove("Raw/other.md"));  // known only to the text table
  ASSERT_TRUE(idx.remove("Raw/old.md"));
  EXPECT_EQ(raw.column("SELECT count(*) FROM vault_fts"), std::vector<std::string>{"0"});

  // Text for a path without a note row is cleared by the orphan sweep.
  raw.exec("INSERT INTO vault_fts (path, title, body) VALUES ('Raw/ghost.md', 'Ghost', 'boo')");
  ASSERT_TRUE(idx.upsert(make_note("Raw/kept.md", "raw", "Kept", 1), {}, "kept"));
  ASSERT_TRUE(idx.prune_orphan_text());
  EXPECT_EQ(raw.column("SELECT path FROM vault_fts"), std::vector<std::string>{"Raw/kept.md"});
}

// Quotes, an SQL comment marker and LIKE wildcards in the path, title, link and body. These are
// stored and read back byte for byte, and still found by searching for the same text.
TEST_F(IndexTest, UserTextIsStoredVerbatim) {
  auto idx = open();
  const std::string nasty = "Robert'); DROP TABLE vault_notes;-- \"x\" %_";
  notefile::Note n = make_note("Raw/" + nasty + ".md", "raw", nasty, 1);
  ASSERT_TRUE(idx.upsert(n, {link(nasty)}, nasty));
  EXPECT_EQ(path_titles(idx).at(0).second, nasty);
  EXPECT_EQ(search_paths(idx, nasty), std::vector<std::string>{n.path});
  ASSERT_TRUE(idx.remove(n.path));
  EXPECT_EQ(idx.count().value_or(-1), 0);
}

TEST_F(IndexTest, FilteredSearchAndListKeepTheUnfilteredOrderAndSnippets) {
  auto idx = open();
  struct Row {
    const char* path;
    const char* folder;
    const char* tags;
    const char* body;
  };
  const Row rows[] = {
      {"Raw/a.md", "raw", "ml, deep", "scaling laws scaling laws"},
      {"Raw/b.md", "raw", "ml", "laws of scaling, once"},
      {"Wiki/Concepts/c.md", "concept", "deep, ml", "scaling scaling scaling laws"},
      {"Wiki/Concepts/d.md", "concept", "deeper", "laws about scaling and scaling"},
      {"Wiki/Concepts/e.md", "concept", "", "scaling laws, and more scaling laws"},
  };
  double mtime = 1;
  for (const Row& r : rows) {
    notefile::Note n = make_note(r.path, r.folder, std::string("T ") + r.path, mtime++);
    n.tags = r.tags;
    ASSERT_TRUE(idx.upsert(n, {}, r.body));
  }
  // The filter rule rebuilt by hand: the folder word must equal the row's folder, and every wanted
  // tag must be one of split_tags' items exactly, so "deep" does not match "deeper".
  const auto passes = [&](std::string_view path, const NoteFilter& f) {
    const Row& r =
        *std::find_if(std::begin(rows), std::end(rows), [&](const Row& x) { return x.path == path; });
    if (f.folder && notefile::type_word(*f.folder) != r.folder) return false;
    return std::all_of(f.tags.begin(), f.tags.end(), [&](const std::string& t) {
      const auto held = split_tags(r.tags);
      return std::find(held.begin(), held.end(), t) != held.end();
    });
  };
  // The last filter matches nothing, which checks that an empty filtered result is no error.
  const NoteFilter filters[] = {
      {},
      {notefile::Folder::Concept, {}},
      {std::nullopt, {"ml"}},
      {std::nullopt, {"deep"}},  // not "deeper"
      {notefile::Folder::Concept, {"ml", "deep"}},
      {notefile::Folder::Raw, {"none"}},
  };
  // A repeated word matches nothing more, filtered or not.
  for (const char* query : {"scaling laws", "laws scaling scaling"}) {
    auto all = idx.search(query, 100);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 5u) << query;
    for (const NoteFilter& f : filters) {
      std::vector<Hit> want;
      for (const Hit& h : *all) {
        if (passes(h.path, f)) want.push_back(h);
      }
      // With a limit of 1, the one hit must be the first hit that passes the filter, not the first
      // hit overall. The filter is therefore applied before the limit.
      for (const std::int64_t limit : {std::int64_t{100}, std::int64_t{1}}) {
        auto got = idx.search(query, limit, f);
        ASSERT_TRUE(got) << got.error().display();
        const auto expected =
            std::vector<Hit>(want.begin(), want.begin() + std::min<std::size_t>(want.size(), limit));
        ASSERT_EQ(got->size(), expected.size()) << query << " limit " << limit;
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ((*got)[i].path, expected[i].path) << query;
          EXPECT_EQ((*got)[i].snippet, expected[i].snippet) << query;
          EXPECT_EQ((*got)[i].title, expected[i].title);
        }
      }
      auto listed = idx.list(f, 100);
      ASSERT_TRUE(listed) << listed.error().display();
      std::vector<std::string> listed_paths, want_paths;
      for (const notefile::Note& n : *listed) listed_paths.push_back(n.path);
      // Rows were upserted with rising mtime, so walking them backwards gives newest first.
      for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) {  // newest first
        if (passes(it->path, f)) want_paths.push_back(it->path);
      }
      EXPECT_EQ(listed_paths, want_paths);
    }
  }
}

// Whether a read succeeded, without its value.
template <class T>
notefile::Result<void> outcome(const notefile::Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// An index file with a damaged page in the middle of the notes table: the
// statements prepare, and stepping through the rows fails part of the way.
TEST_F(IndexTest, ARowThatCannotBeReadFailsTheReadInsteadOfEndingItEarly) {
  // Each row's padding is about 1,200 bytes, so the 40 rows spread over many pages. The damage
  // then lands mid-table: reads start fine and fail on reaching it.
  constexpr int kNotes = 40;
  {
    auto idx = open();
    for (int i = 0; i < kNotes; ++i) {
      notefile::Note n = make_note("Raw/n" + std::to_string(i) + ".md", "raw", "Note", i);
      n.tags = "t";
      // About a third of a page a row, found again by its marker.
      n.frontmatter_json = "{\"pad\":\"" + std::string(1200, 'x') + "marker-" + std::to_string(i) + "\"}";
      // Every note shares the body words, a tag and a link, so search, tag counts and the link
      // graph each have to read every row.
      ASSERT_TRUE(idx.upsert(n, {link("Raw/n0")}, "common words"));
    }
  }  // the last connection to close folds the log into the file
  // With the log folded in, the damaged page is in the main file. No newer copy in a -wal can hide
  // the damage.
  ASSERT_FALSE(fs::exists(db_path.string() + "-wal"));
  ASSERT_TRUE(testing_support::damage_page_holding(db_path, "marker-" + std::to_string(kNotes / 2) + "\""));

  auto idx = open();
  const std::pair<const char*, std::function<notefile::Result<void>()>> reads[] = {
      {"list", [&] { return outcome(idx.list(std::nullopt, 100)); }},
      {"search", [&] { return outcome(idx.search("common", 100)); }},
      {"stats", [&] { return idx.for_each_stat([](std::string_view, StoredStat) {}); }},
      {"titles", [&] { return idx.for_each_path_title([](std::string_view, std::string_view) {}); }},
      {"tags", [&] { return outcome(tag_counts(idx)); }},
      {"graph", [&] { return outcome(link_graph(idx, std::nullopt)); }},
  };
  for (const auto& [name, read] : reads) {
    const notefile::Result<void> r = read();
    ASSERT_FALSE(r) << name << " ended without an error";
    // Each read must pass SQLite's corruption error through unchanged rather than return the rows
    // read before it.
    EXPECT_EQ(r.error().display(), "index: database disk image is malformed") << name;
  }
}

}  // namespace
}  // namespace store
