/*
 * Runs reindex and reindex_one against a vault in a temporary directory and checks the resulting
 * SQLite index through a second, raw connection. The ReindexTest fixture opens an Index per test
 * and turns each report into the string "scanned indexed unchanged pruned", so one expectation
 * checks all four counts. The grouped-write tests build a reference database one upsert at a time
 * and require every row to match it under several group and held-text limits. Triggers added over
 * the raw connection make chosen writes fail, to check that a failed group is rolled back, its
 * earlier items are written again, and the failing note keeps its old rows.
 */
#include "store/reindex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "notefile/links.h"

#include "testing/corpus.h"
#include "testing/program.h"

namespace store {

namespace fs = std::filesystem;
namespace {

using testing_support::TempDir;

// Creates missing parent folders so notes can sit in nested vault folders; binary mode writes the
// bytes exactly as given, including the invalid UTF-8 one test needs.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Rows of a one-column query, read over a separate connection.
std::vector<std::string> rows(const fs::path& db_path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  std::vector<std::string> out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(s, 0);
    // A NULL column comes back as the text NULL, so an expectation can tell it from an empty
    // string.
    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Fields in ReindexReport order: "3 1 2 0" means three files found, one written, two skipped as
// unchanged, none pruned.
std::string counts(const ReindexReport& r) {
  return std::to_string(r.scanned) + " " + std::to_string(r.indexed) + " " + std::to_string(r.unchanged) +
         " " + std::to_string(r.pruned);
}

class ReindexTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path root = tmp.path / "vault";
  fs::path db_path = tmp.path / "index.db";
  // Opened once per test; the foreign-writes test reassigns it to reopen the same file.
  Index index = *Index::open(db_path);

  void SetUp() override { fs::create_directories(root); }

  // Defaults to an incremental run; a failure becomes "error: " plus its message, so a failing run
  // shows why in the mismatch.
  std::string run(bool incremental = true) {
    auto r = reindex(root, index, incremental);
    if (!r) return "error: " + r.error().display();
    return counts(*r);
  }
  std::vector<std::string> q(const char* sql) { return rows(db_path, sql); }
};

TEST_F(ReindexTest, IncrementalRunsSkipUnchangedFilesAndPruneVanishedOnes) {
  EXPECT_EQ(run(), "0 0 0 0");
  write(root / "Raw/a.md", "# Alpha\nSee [[Beta]] and [[Nobody]].");
  write(root / "Raw/b.md", "---\ntitle: Beta\n---\nback to [[alpha]]");
  write(root / "Wiki/Concepts/c.md", "# Gamma");
  // Tools is outside the note folders, so the walk below finds three notes, not four.
  write(root / "Tools/not-a-note.md", "# x");
  EXPECT_EQ(run(), "3 3 0 0");
  // Links resolve against notes parsed in the same run, by title or stem.
  EXPECT_EQ(
      q("SELECT src_path || '>' || dst_name || '>' || dst_path FROM vault_links ORDER BY 1"),
      (std::vector<std::string>{"Raw/a.md>Beta>Raw/b.md", "Raw/a.md>Nobody>", "Raw/b.md>alpha>Raw/a.md"}));
  // Nothing changed, so every stored stat matches and all three files are skipped.
  EXPECT_EQ(run(), "3 0 3 0");

  // A new modification time alone makes the note count as changed.
  const auto t = fs::last_write_time(root / "Raw/a.md");
  // Only the mtime moves and the size stays the same; changed() treats any mtime difference beyond
  // epsilon as a change, so one note is written again.
  fs::last_write_time(root / "Raw/a.md", t + std::chrono::seconds(5));
  EXPECT_EQ(run(), "3 1 2 0");

  // Moving a note indexes the new path and prunes the old one in one run.
  fs::create_directories(root / "Wiki/Entities");
  fs::rename(root / "Wiki/Concepts/c.md", root / "Wiki/Entities/c.md");
  // The new path has no stored row and is parsed; the old stored path has no file and is pruned,
  // giving "3 1 2 1".
  EXPECT_EQ(run(), "3 1 2 1");
  fs::remove(root / "Raw/b.md");
  // Raw/a.md links to Beta and is not parsed again: its link is updated by refresh_links, so
  // indexed stays 0.
  EXPECT_EQ(run(), "2 0 2 1");
  EXPECT_EQ(q("SELECT path FROM vault_notes ORDER BY path"),
            (std::vector<std::string>{"Raw/a.md", "Wiki/Entities/c.md"}));
  // Pruning a note also drops its link rows and its full-text row.
  EXPECT_EQ(q("SELECT count(*) FROM vault_links WHERE src_path = 'Raw/b.md'"), std::vector<std::string>{"0"});
  EXPECT_EQ(q("SELECT path FROM vault_fts ORDER BY path"),
            (std::vector<std::string>{"Raw/a.md", "Wiki/Entities/c.md"}));
}

// No run with --all is needed: an incremental run re-resolves the stored
// links of unchanged notes that an added, retitled or removed note affects.
TEST_F(ReindexTest, IncrementalRunsReResolveLinksOfUnchangedNotes) {
  // The link names a title no note has yet, so it is stored with an empty dst_path.
  write(root / "Raw/a.md", "[[Later Note]]");
  EXPECT_EQ(run(), "1 1 0 0");
  const auto target = [&] { return q("SELECT dst_path FROM vault_links"); };
  EXPECT_EQ(target(), std::vector<std::string>{""});
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* counts;
    const char* dst_path;
  };
  // Each step changes one file while Raw/a.md stays untouched: when two notes share the title, the
  // smaller path is expected to win, a retitle hands the link back, and a removal leaves it
  // dangling.
  const Step steps[] = {
      {"added", [&] { write(root / "Raw/later.md", "# Later Note"); }, "2 1 1 0", "Raw/later.md"},
      {"added with a smaller path", [&] { write(root / "Raw/b-later.md", "# Later Note\nlonger"); },
       "3 1 2 0", "Raw/b-later.md"},
      {"retitled", [&] { write(root / "Raw/b-later.md", "# Something else"); }, "3 1 2 0", "Raw/later.md"},
      {"removed", [&] { fs::remove(root / "Raw/later.md"); }, "2 0 2 1", ""},
  };
  // Steps run in order, each on the vault the previous one left.
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(run(), step.counts) << step.what;
    EXPECT_EQ(target(), std::vector<std::string>{step.dst_path}) << step.what;
  }
}

TEST_F(ReindexTest, UndecodableFilesAreScannedButNeverIndexedAndKeepOldRows) {
  write(root / "Raw/ok.md", "fine");
  write(root / "Raw/bad.md", "# Was fine");
  EXPECT_EQ(run(), "2 2 0 0");
  // parse_note_file gives no note for the invalid bytes: the incremental run picks the file as
  // changed but writes nothing, so only ok.md counts as unchanged.
  write(root / "Raw/bad.md", "now \xff\xfe broken");
  EXPECT_EQ(run(), "2 0 1 0");
  // A full run parses both files but writes only ok.md; bad.md is still on disk, so it is not
  // pruned and its old row stays.
  EXPECT_EQ(run(false), "2 1 0 0");
  EXPECT_EQ(q("SELECT title FROM vault_notes WHERE path = 'Raw/bad.md'"),
            std::vector<std::string>{"Was fine"});
}

TEST_F(ReindexTest, RootMustBeADirectory) {
  const std::string missing = (tmp.path / "missing").string();
  auto r = reindex(tmp.path / "missing", index, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "vault root " + missing +
                " does not exist: run `vorna quelm doctor` to see where it is expected, or "
                "`vorna quelm note` to scaffold it");
  // db_path is a regular file, so the is_dir check rejects it with the same NoVault kind.
  auto file = reindex(db_path, index, true);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, notefile::VaultError::Kind::NoVault);
}

TEST_F(ReindexTest, ReindexOneStoresResolvesAndRemoves) {
  write(root / "Raw/target.md", "# Target");
  ASSERT_TRUE(reindex_one(root, index, "Raw/target.md"));
  // [[new]] links the note to itself: reindex_one offers the note's own title after the stored
  // matches.
  write(root / "Raw/new.md", "[[target]] and [[new]]");
  ASSERT_TRUE(reindex_one(root, index, "Raw/new.md"));
  EXPECT_EQ(q("SELECT dst_name || '>' || dst_path FROM vault_links ORDER BY 1"),
            (std::vector<std::string>{"new>Raw/new.md", "target>Raw/target.md"}));
  // Not a note (outside the folders): nothing stored, no error.
  write(root / "Tools/x.md", "x");
  // The file exists, but when parse_note_file gives no note reindex_one returns success and stores
  // nothing.
  ASSERT_TRUE(reindex_one(root, index, "Tools/x.md"));
  fs::remove(root / "Raw/target.md");
  // stat fails for the removed file, so its row is removed and links that led to it are refreshed.
  ASSERT_TRUE(reindex_one(root, index, "Raw/target.md"));
  EXPECT_EQ(q("SELECT path FROM vault_notes"), std::vector<std::string>{"Raw/new.md"});
}

// A real vault corpus copied under Raw; skipped when the corpus is absent.
TEST_F(ReindexTest, RealDendronVault) {
  const auto found = testing_support::corpus_path("vault/dendron-site");
  if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
  const fs::path corpus = *found;
  fs::create_directories(root / "Raw");
  fs::copy(corpus, root / "Raw", fs::copy_options::recursive);
  const auto paths = notefile::note_paths(root);
  // More than 1000 notes, all new, sends the first run down the bulk path where link indexes are
  // dropped and rebuilt.
  ASSERT_GT(paths.size(), 1000u);
  const std::string n = std::to_string(paths.size());
  EXPECT_EQ(run(), n + " " + n + " 0 0");
  // The second run finds every stored stat unchanged.
  EXPECT_EQ(run(), n + " 0 " + n + " 0");
  EXPECT_EQ(q("SELECT count(*) FROM vault_notes"), std::vector<std::string>{n});
  // Frontmatter titles are used, and plain links resolve by file stem.
  EXPECT_EQ(q("SELECT title FROM vault_notes WHERE path = 'Raw/dendron.topic.links.md'"),
            std::vector<std::string>{"Links"});
  EXPECT_EQ(q("SELECT DISTINCT dst_path FROM vault_links WHERE dst_name = 'dendron.topic.links'"),
            std::vector<std::string>{"Raw/dendron.topic.links.md"});
  // Full-text search over the stored bodies must find a word used throughout the corpus.
  auto hits = index.search("wikilink", 5);
  ASSERT_TRUE(hits);
  EXPECT_FALSE(hits->empty());
}

// Every row of the three tables, one text per row (link times left out).
std::vector<std::string> contents(const fs::path& db_path) {
  // Rowids are included, so equality also requires the rows to have been inserted in the same
  // order.
  std::vector<std::string> all;
  for (const char* sql :
       {"SELECT 'N' || rowid || '|' || path || '|' || folder || '|' || title || '|' || note_type || '|' || "
        "source_url || '|' || tags || '|' || status || '|' || credibility || '|' || frontmatter || '|' || "
        "mtime "
        "|| '|' || size || '|' || created_at FROM vault_notes ORDER BY path",
        "SELECT 'L' || src_path || '|' || dst_name || '|' || dst_path || '|' || kind || '|' || source "
        "FROM vault_links ORDER BY src_path, dst_name, kind",
        "SELECT 'F' || rowid || '|' || path || '|' || title || '|' || body FROM vault_fts ORDER BY path"}) {
    for (auto& row : rows(db_path, sql)) all.push_back(std::move(row));
  }
  return all;
}

// A vault whose notes link to each other by title, by stem and to nothing.
void write_linked_vault(const fs::path& root, int notes) {
  // Note i links to Title (i+1)%notes, to stem note-(i+7)%notes and to a title no note has; with
  // 40 notes, note-39 links to Title 0 and to note-6.
  for (int i = 0; i < notes; ++i) {
    const std::string n = std::to_string(i);
    write(root / ("Raw/part" + std::to_string(i % 3) + "/note-" + n + ".md"),
          "---\ntitle: Title " + n + "\ntags: [t" + std::to_string(i % 4) + "]\n---\nBody words " + n +
              " see [[Title " + std::to_string((i + 1) % notes) + "]] and [[note-" +
              std::to_string((i + 7) % notes) + "]] and [[Missing " + n + "]].\n");
  }
}

// 40 notes are written row by row; 1,100 take the bulk path, where the
// link indexes are built again at the end.
class GroupedWrites : public ReindexTest, public ::testing::WithParamInterface<int> {};

TEST_P(GroupedWrites, StoreWhatNoteByNoteUpsertsStore) {
  const int notes = GetParam();
  write_linked_vault(root, notes);
  // The same notes written one transaction each, resolved over all titles.
  const fs::path single_db = tmp.path / "single.db";
  {
    // The reference: plain upserts, each in its own transaction, with a Resolver that saw every
    // title before any link was resolved.
    auto single = *Index::open(single_db);
    std::vector<notefile::ParsedNote> parsed;
    notefile::Resolver resolver;
    for (const auto& p : notefile::note_paths(root)) {
      parsed.push_back(*notefile::parse_note_file(root / p, p));
      resolver.add(p, parsed.back().note.title);
    }
    for (auto& p : parsed) {
      for (auto& l : p.links) l.dst_path = resolver.resolve(l.dst_name);
      ASSERT_TRUE(single.upsert(p.note, p.links, p.body));
    }
  }
  const auto expected = contents(single_db);
  // Five rows per note: one note row, three link rows and one full-text row.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(notes) * 5);
  // Groups of every size, with every note held or read again when written.
  for (const ReindexLimits& limits : {ReindexLimits{}, ReindexLimits{.group_writes = 3, .held_text_bytes = 0},
                                      ReindexLimits{.group_writes = 1, .held_text_bytes = 3000},
                                      ReindexLimits{.group_bytes = 1, .held_text_bytes = 100000}}) {
    // The file name comes from group_writes and held_text_bytes, which differ across the four
    // limits, so each run gets a fresh database.
    const fs::path db = tmp.path / ("grouped-" + std::to_string(limits.group_writes) + "-" +
                                    std::to_string(limits.held_text_bytes) + ".db");
    auto grouped = *Index::open(db);
    auto r = reindex(root, grouped, false, limits);
    ASSERT_TRUE(r) << r.error().display();
    const std::string n = std::to_string(notes);
    EXPECT_EQ(counts(*r), n + " " + n + " 0 0");
    EXPECT_EQ(contents(db), expected) << limits.group_writes;
    // The same three link indexes must exist whether they were kept (40 notes) or dropped and
    // built again at the end (1100 notes).
    EXPECT_EQ(rows(db,
                   "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'vault_links' "
                   "AND sql IS NOT NULL ORDER BY name"),
              (std::vector<std::string>{"idx_vault_links_dst", "idx_vault_links_dst_path",
                                        "idx_vault_links_targetless"}));
    EXPECT_EQ(rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  }
}

// 40 stays below kBulkWrites; 1100 reaches it with every note written anew, so the bulk path is
// taken.
INSTANTIATE_TEST_SUITE_P(Notes, GroupedWrites, ::testing::Values(40, 1100));

TEST_F(ReindexTest, AFailingNoteEndsTheRunWithEarlierNotesWrittenAndItsOwnRowsKept) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    write(root / ("Raw/" + std::string(name) + ".md"), "# Old\n[[old]] old words");
  EXPECT_EQ(run(), "5 5 0 0");
  for (const char* name : {"a", "b", "c", "d", "e"})
    write(root / ("Raw/" + std::string(name) + ".md"), "# New\n[[new]] new words");
  sqlite3* raw = nullptr;
  sqlite3_open(db_path.c_str(), &raw);
  // The trigger makes the upsert of Raw/d.md fail inside whatever group holds it.
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER refuse BEFORE INSERT ON vault_links WHEN NEW.src_path = 'Raw/d.md' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Group sizes putting the failing note first, in the middle and last.
  for (const std::size_t group : {1u, 2u, 3u, 4u, 100u}) {
    // Every title is reset first so each pass must write a, b and c anew; held_text_bytes of 0
    // makes every note parse again at its write.
    sqlite3_exec(raw, "UPDATE vault_notes SET title = 'Old'", nullptr, nullptr, nullptr);
    auto r = reindex(root, index, false, ReindexLimits{.group_writes = group, .held_text_bytes = 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "index: refused");
    // The run stops at d, so e is never written and keeps its old title too.
    EXPECT_EQ(q("SELECT path || ' ' || title FROM vault_notes ORDER BY path"),
              (std::vector<std::string>{"Raw/a.md New", "Raw/b.md New", "Raw/c.md New", "Raw/d.md Old",
                                        "Raw/e.md Old"}))
        << group;
    EXPECT_EQ(q("SELECT dst_name FROM vault_links WHERE src_path = 'Raw/d.md'"),
              std::vector<std::string>{"old"});
    EXPECT_EQ(q("SELECT body FROM vault_fts WHERE path = 'Raw/d.md'"),
              std::vector<std::string>{"# Old\n[[old]] old words"});
    // Rollback and replay leave exactly one full-text row per note.
    EXPECT_EQ(q("SELECT count(*) FROM vault_fts"), std::vector<std::string>{"5"});
  }
  // The connection is usable afterwards, and so is the index.
  sqlite3_exec(raw, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
  // Without the trigger the same connection and index take a full run of all five notes.
  EXPECT_EQ(run(false), "5 5 0 0");
  EXPECT_EQ(q("SELECT count(*) FROM vault_notes WHERE title = 'New'"), std::vector<std::string>{"5"});

  // Pruning in groups fails the same way.
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER keep BEFORE DELETE ON vault_notes WHEN OLD.path = 'Raw/c.md' "
                         "BEGIN SELECT RAISE(ABORT, 'kept'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // All three removals fit one group of ten; c fails, the group rolls back, b is removed again on
  // its own, and the error returns before d.
  for (const char* name : {"b", "c", "d"}) fs::remove(root / ("Raw/" + std::string(name) + ".md"));
  auto r = reindex(root, index, true, ReindexLimits{.group_writes = 10});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "index: kept");
  EXPECT_EQ(q("SELECT path FROM vault_notes ORDER BY path"),
            (std::vector<std::string>{"Raw/a.md", "Raw/c.md", "Raw/d.md", "Raw/e.md"}));
  sqlite3_close(raw);
}

TEST_F(ReindexTest, ReindexOneResolvesAsTheFullResolverWould) {
  write(root / "Raw/b.md", "---\ntitle: Alpha\n---\n");
  write(root / "Raw/alpha.md", "# Something Else");
  write(root / "Raw/sub/zeta.md", "# zeta-Zeta");
  write(root / "Raw/empty.md", "---\ntitle: \n---\n");
  write(root / "Wiki/Concepts/zeta zeta.md", "# Other");
  write(root / "Wiki/Concepts/caf\xc3\xa9.md", "# x");
  EXPECT_EQ(run(), "6 6 0 0");
  // Links that differ from the stored names in case, spacing and punctuation; each must lead where
  // a Resolver fed every stored title sends it.
  write(root / "+Inbox/new.md",
        "[[ALPHA]] [[zeta   zeta]] [[Something-Else]] [[CAF\xc3\x89]] [[---]] [[new]] [[Nobody]]");
  ASSERT_TRUE(reindex_one(root, index, "+Inbox/new.md"));
  notefile::Resolver full;
  ASSERT_TRUE(index.for_each_path_title([&](std::string_view p, std::string_view t) { full.add(p, t); }));
  const auto names = q("SELECT dst_name FROM vault_links WHERE src_path = '+Inbox/new.md' ORDER BY dst_name");
  ASSERT_EQ(names.size(), 7u);
  for (const auto& name : names) {
    const std::string sql = "SELECT dst_path FROM vault_links WHERE dst_name = '" + name + "'";
    EXPECT_EQ(q(sql.c_str()), std::vector<std::string>{full.resolve(name)}) << name;
  }
  // Both the stem of Raw/alpha.md and the title of Raw/b.md answer to ALPHA; the stem match is
  // expected.
  EXPECT_EQ(q("SELECT dst_path FROM vault_links WHERE dst_name = 'ALPHA'"),
            std::vector<std::string>{"Raw/alpha.md"});
  // [[---]] is expected to lead to Raw/empty.md, the note whose frontmatter title is blank.
  EXPECT_EQ(q("SELECT dst_path FROM vault_links WHERE dst_name = '---'"),
            std::vector<std::string>{"Raw/empty.md"});
}

// Captures look link keys up in a side table kept by this program's writes.
// Writes by another program leave that table out of step; the next lookup
// must notice and answer as a scan of every title would.
TEST_F(ReindexTest, ReindexOneSeesNotesWrittenByAnotherProgram) {
  write(root / "Raw/b.md", "---\ntitle: Alpha\n---\n");
  write(root / "Raw/alpha.md", "# Something Else");
  EXPECT_EQ(run(), "2 2 0 0");
  struct Case {
    const char* foreign_sql;  // run over another connection before the capture
    const char* expected;  // where [[alpha]] then leads
  };
  // Each case changes vault_notes over another connection, behind the key table's back, and names
  // where [[alpha]] must then lead; the last one also drops the key tables.
  const Case cases[] = {
      {"", "Raw/alpha.md"},
      // a new row answering to the key, at a smaller path
      {"INSERT INTO vault_notes (path, folder, title) VALUES ('Raw/a.md', 'raw', 'ALPHA')", "Raw/a.md"},
      // the rows answering to the key removed; the title alone still answers
      {"DELETE FROM vault_notes WHERE path IN ('Raw/a.md', 'Raw/alpha.md')", "Raw/b.md"},
      // a row replaced under its own path with another title
      {"INSERT OR REPLACE INTO vault_notes (path, folder, title) VALUES ('Raw/b.md', 'raw', 'Beta')", ""},
      {"INSERT INTO vault_notes (path, folder, title) VALUES ('Raw/c.md', 'raw', 'alpha'); "
       "DROP TABLE vault_link_keys; DROP TABLE vault_link_keys_stamp",
       "Raw/c.md"},
  };
  for (const Case& c : cases) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, c.foreign_sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.foreign_sql;
    sqlite3_close(other);
    // A dropped table comes back when the index is opened again.
    index = *Index::open(db_path);
    write(root / "+Inbox/new.md", "[[alpha]]");
    ASSERT_TRUE(reindex_one(root, index, "+Inbox/new.md"));
    EXPECT_EQ(q("SELECT dst_path FROM vault_links WHERE src_path = '+Inbox/new.md'"),
              std::vector<std::string>{c.expected})
        << c.foreign_sql;
    // After the lookup the key table is in step again: a later capture
    // answers the same without another rebuild.
    EXPECT_EQ(q("SELECT count(*) FROM vault_link_keys_stamp"), std::vector<std::string>{"1"});
  }
}

// The key table kept through changed titles and removed notes holds what
// a table built afresh from vault_notes holds.
TEST_F(ReindexTest, KeptLinkKeysEqualRebuiltOnes) {
  write(root / "Raw/a.md", "# First Title");
  write(root / "Raw/b.md", "# Second");
  write(root / "Wiki/Concepts/caf\xc3\xa9-Au-Lait.md", "# Caf\xc3\xa9 au lait");
  EXPECT_EQ(run(), "3 3 0 0");
  write(root / "Raw/a.md", "# Renamed Title, longer");
  fs::remove(root / "Raw/b.md");
  write(root / "Raw/c.md", "# Third");
  // a is retitled, b removed and c added: two written, one unchanged, one pruned.
  EXPECT_EQ(run(), "3 2 1 1");
  write(root / "Raw/c.md", "# Third Changed, again");
  ASSERT_TRUE(reindex_one(root, index, "Raw/c.md"));
  // Each note holds a stem key and a title key; b's keys are gone and a's old title key was
  // replaced.
  const auto kept = q("SELECT key || '>' || path FROM vault_link_keys ORDER BY 1");
  EXPECT_EQ(kept, (std::vector<std::string>{
                      "a>Raw/a.md", "c>Raw/c.md", "caf\xc3\xa9 au lait>Wiki/Concepts/caf\xc3\xa9-Au-Lait.md",
                      "renamed title, longer>Raw/a.md", "third changed, again>Raw/c.md"}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &other), SQLITE_OK);
  // Removing the stamp over another connection makes the table look out of step, so
  // ensure_link_keys builds it again from vault_notes, and the rebuilt rows must equal the kept
  // ones.
  ASSERT_EQ(sqlite3_exec(other, "DELETE FROM vault_link_keys_stamp", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(index.ensure_link_keys());
  EXPECT_EQ(q("SELECT key || '>' || path FROM vault_link_keys ORDER BY 1"), kept);
}

}  // namespace
}  // namespace store
