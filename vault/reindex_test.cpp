/*
 * Tests reindex and reindex_one against a temporary vault and a fresh index database. Each check
 * compares the report's four counts, or reads tables back over a second connection. The tests
 * cover skipping unchanged files, pruning, link resolution, undecodable files, invalid roots, and
 * a large corpus when it is present.
 */
#include "vault/reindex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "tests/program.h"

namespace vault {
namespace {

using testing_support::TempDir;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  // Binary mode writes the bytes exactly, including the invalid UTF-8 used in one test.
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
    // A NULL column comes back as the text "NULL".
    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Order: scanned, indexed, unchanged, pruned.
std::string counts(const ReindexReport& r) {
  return std::to_string(r.scanned) + " " + std::to_string(r.indexed) + " " + std::to_string(r.unchanged) + " " +
         std::to_string(r.pruned);
}

class ReindexTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path root = tmp.path / "vault";
  fs::path db_path = tmp.path / "index.db";
  // Dereferenced without a check, so every test needs the index to open.
  Index index = *Index::open(db_path);

  void SetUp() override { fs::create_directories(root); }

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
  // Four files are written but the next run scans three: the Tools file is not collected as a
  // note.
  write(root / "Tools/not-a-note.md", "# x");
  EXPECT_EQ(run(), "3 3 0 0");
  // Links resolve against notes parsed in the same run, by title or stem.
  EXPECT_EQ(q("SELECT src_path || '>' || dst_name || '>' || dst_path FROM vault_links ORDER BY 1"),
            (std::vector<std::string>{"Raw/a.md>Beta>Raw/b.md", "Raw/a.md>Nobody>", "Raw/b.md>alpha>Raw/a.md"}));
  // Nothing changed, so all three are counted as unchanged and none is parsed.
  EXPECT_EQ(run(), "3 0 3 0");

  // A new modification time alone makes the note count as changed.
  const auto t = fs::last_write_time(root / "Raw/a.md");
  fs::last_write_time(root / "Raw/a.md", t + std::chrono::seconds(5));
  // Only a.md is reparsed, giving 3 scanned, 1 indexed and 2 unchanged.
  EXPECT_EQ(run(), "3 1 2 0");

  // Moving a note indexes the new path and prunes the old one in one run.
  fs::create_directories(root / "Wiki/Entities");
  fs::rename(root / "Wiki/Concepts/c.md", root / "Wiki/Entities/c.md");
  // The new path is indexed, the old row is pruned, and the other two are unchanged.
  EXPECT_EQ(run(), "3 1 2 1");
  fs::remove(root / "Raw/b.md");
  EXPECT_EQ(run(), "2 0 2 1");
  EXPECT_EQ(q("SELECT path FROM vault_notes ORDER BY path"),
            (std::vector<std::string>{"Raw/a.md", "Wiki/Entities/c.md"}));
  // Pruning b.md also drops its links and full-text rows.
  EXPECT_EQ(q("SELECT count(*) FROM vault_links WHERE src_path = 'Raw/b.md'"), std::vector<std::string>{"0"});
  EXPECT_EQ(q("SELECT path FROM vault_fts ORDER BY path"),
            (std::vector<std::string>{"Raw/a.md", "Wiki/Entities/c.md"}));
}

TEST_F(ReindexTest, UnchangedNotesKeepTheirLinksUntilAFullRun) {
  write(root / "Raw/a.md", "[[Later Note]]");
  EXPECT_EQ(run(), "1 1 0 0");
  write(root / "Raw/later.md", "# Later Note");
  // a.md is unchanged and not reparsed, so its link keeps an empty dst_path even though its target
  // now exists.
  EXPECT_EQ(run(), "2 1 1 0");
  EXPECT_EQ(q("SELECT dst_path FROM vault_links"), std::vector<std::string>{""});
  // A full run reparses both notes and resolves the link.
  EXPECT_EQ(run(false), "2 2 0 0");
  EXPECT_EQ(q("SELECT dst_path FROM vault_links"), std::vector<std::string>{"Raw/later.md"});
}

TEST_F(ReindexTest, UndecodableFilesAreScannedButNeverIndexedAndKeepOldRows) {
  write(root / "Raw/ok.md", "fine");
  write(root / "Raw/bad.md", "# Was fine");
  EXPECT_EQ(run(), "2 2 0 0");
  write(root / "Raw/bad.md", "now \xff\xfe broken");
  // bad.md changed but fails to parse, so it is neither indexed nor unchanged: 2 scanned, 0
  // indexed, 1 unchanged. The full run indexes only ok.md, and the old title row stays.
  EXPECT_EQ(run(), "2 0 1 0");
  EXPECT_EQ(run(false), "2 1 0 0");
  EXPECT_EQ(q("SELECT title FROM vault_notes WHERE path = 'Raw/bad.md'"), std::vector<std::string>{"Was fine"});
}

TEST_F(ReindexTest, RootMustBeADirectory) {
  const std::string missing = (tmp.path / "missing").string();
  auto r = reindex(tmp.path / "missing", index, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "vault root " + missing +
                                     " does not exist: run `vorna quelm doctor` to see where it is expected, or "
                                     "`vorna quelm note` to scaffold it");
  // A root that is a file, not a directory, is also a NoVault error.
  auto file = reindex(db_path, index, true);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, VaultError::Kind::NoVault);
}

TEST_F(ReindexTest, ReindexOneStoresResolvesAndRemoves) {
  write(root / "Raw/target.md", "# Target");
  ASSERT_TRUE(reindex_one(root, index, "Raw/target.md"));
  write(root / "Raw/new.md", "[[target]] and [[new]]");
  ASSERT_TRUE(reindex_one(root, index, "Raw/new.md"));
  // A link to the note itself resolves, because reindex_one offers the note's own title.
  EXPECT_EQ(q("SELECT dst_name || '>' || dst_path FROM vault_links ORDER BY 1"),
            (std::vector<std::string>{"new>Raw/new.md", "target>Raw/target.md"}));
  // Not a note (outside the folders): nothing stored, no error.
  write(root / "Tools/x.md", "x");
  // A path outside the note folders succeeds and stores nothing.
  ASSERT_TRUE(reindex_one(root, index, "Tools/x.md"));
  fs::remove(root / "Raw/target.md");
  // With the file gone, reindex_one removes its row.
  ASSERT_TRUE(reindex_one(root, index, "Raw/target.md"));
  EXPECT_EQ(q("SELECT path FROM vault_notes"), std::vector<std::string>{"Raw/new.md"});
}

TEST_F(ReindexTest, RealDendronVault) {
  const fs::path corpus = fs::path(QUELM_CORPUS_DIR) / "vault/dendron-site";
  // Skipped when the corpus directory is absent.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not present";
  fs::create_directories(root / "Raw");
  fs::copy(corpus, root / "Raw", fs::copy_options::recursive);
  const auto paths = note_paths(root);
  ASSERT_GT(paths.size(), 1000u);
  const std::string n = std::to_string(paths.size());
  // The first run indexes every note and the second skips them all as unchanged.
  EXPECT_EQ(run(), n + " " + n + " 0 0");
  EXPECT_EQ(run(), n + " 0 " + n + " 0");
  EXPECT_EQ(q("SELECT count(*) FROM vault_notes"), std::vector<std::string>{n});
  // Frontmatter titles are used, and plain links resolve by file stem.
  EXPECT_EQ(q("SELECT title FROM vault_notes WHERE path = 'Raw/dendron.topic.links.md'"),
            std::vector<std::string>{"Links"});
  EXPECT_EQ(q("SELECT DISTINCT dst_path FROM vault_links WHERE dst_name = 'dendron.topic.links'"),
            std::vector<std::string>{"Raw/dendron.topic.links.md"});
  auto hits = index.search("wikilink", 5);
  ASSERT_TRUE(hits);
  EXPECT_FALSE(hits->empty());
}

}  // namespace
}  // namespace vault
