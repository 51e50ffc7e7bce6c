/*
 * Tests that one index file shared by two vaults never shows either vault the other's rows. Each
 * test writes vaults a and b under a temporary directory, then opens or binds the file and checks
 * what listing, search and the raw tables hold. stored_paths and exec reach the file over a SQLite
 * connection of their own, so they see every table, including one the index does not know. listed,
 * found and bind wrap Index calls and record a failure as a failed expectation instead of stopping
 * the test. opened() leaves the index bound and reindexed.
 */
#include "store/binding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "testing/files.h"
#include "testing/program.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;
using testing_support::TempDir;

// The paths every table holds (notes, links, full text, vectors, link keys,
// a table another program added), read over a connection of its own.
std::set<std::string> stored_paths(const fs::path& db_path) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  std::set<std::string> out;
  for (const char* sql : {"SELECT path FROM vault_notes", "SELECT src_path FROM vault_links",
                          "SELECT path FROM vault_fts", "SELECT path FROM vault_vectors",
                          "SELECT path FROM vault_link_keys", "SELECT path FROM added_by_other"}) {
    sqlite3_stmt* s = nullptr;
    // A table that is absent fails to prepare and is skipped, so the set holds paths only from the
    // tables present at the time.
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(s) == SQLITE_ROW)
      out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

void exec(const fs::path& db_path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::set<std::string> listed(Index& index) {
  auto notes = index.list(std::nullopt, 100);
  EXPECT_TRUE(notes) << notes.error().display();
  std::set<std::string> paths;
  if (notes)
    for (const auto& n : *notes) paths.insert(n.path);
  return paths;
}

std::set<std::string> found(Index& index, std::string_view query) {
  auto hits = index.search(query, 100);
  EXPECT_TRUE(hits) << hits.error().display();
  std::set<std::string> paths;
  if (hits)
    for (const auto& h : *hits) paths.insert(h.path);
  return paths;
}

Bound::Found bind(Index& index, const fs::path& root, const BindOptions& options = {}) {
  auto bound = bind_to_vault(index, root, options);
  EXPECT_TRUE(bound) << bound.error().display();
  // On failure the test still gets a value to compare; the failed expectation above has already
  // been recorded.
  return bound ? bound->found : Bound::Found::Same;
}

// Two vaults, each with a note that links to another of its own and a word
// only it holds, and one index file between them.
class BindingTest : public ::testing::Test {
 protected:
  TempDir t;
  fs::path a = t.path / "a";
  fs::path b = t.path / "b";
  fs::path file = t.path / "cache" / "index.db";
  // A has two notes and B has one, so the sets alone tell the vaults apart.
  const std::set<std::string> a_notes{"Raw/alpha.md", "Raw/apex.md"};
  const std::set<std::string> b_notes{"Raw/beta.md"};

  void SetUp() override {
    // zanzibarquux appears only in alpha, so the byte scan of the file can tell whether A's text
    // left it. walrus appears in all three notes, so a search shows which vault's notes are
    // present.
    spit(a / "Raw/alpha.md", "# Alpha\n\nzanzibarquux walrus, see [[Apex]].\n");
    spit(a / "Raw/apex.md", "# Apex\n\nwalrus summit.\n");
    spit(b / "Raw/beta.md", "# Beta\n\nwalrus of the other vault, see [[Alpha]].\n");
  }

  // The index bound to the vault and filled from it, as a command leaves it.
  Index opened(const fs::path& root) {
    auto index = open_for_vault(file, root);
    EXPECT_TRUE(index) << index.error().display();
    auto r = reindex(root, *index, true);
    EXPECT_TRUE(r) << r.error().display();
    return std::move(*index);
  }
};

TEST_F(BindingTest, VaultsSharingAFileTakeTurnsAndNeverSeeEachOthersRows) {
  {
    Index index = opened(a);
    EXPECT_EQ(listed(index), a_notes);
  }
  // Adds, for alpha, a vector row and a row in a table that Index does not create. Opening the
  // file for b must leave neither behind, as stored_paths then checks.
  exec(file,
       "INSERT INTO vault_vectors VALUES ('Raw/alpha.md', 'm', 1, 0, x'00');"
       "CREATE TABLE added_by_other (path TEXT); INSERT INTO added_by_other VALUES ('Raw/alpha.md');");

  auto index = open_for_vault(file, b);
  ASSERT_TRUE(index) << index.error().display();
  EXPECT_EQ(listed(*index), b_notes);
  EXPECT_EQ(found(*index, "walrus"), b_notes);
  EXPECT_EQ(stored_paths(file), b_notes);
  // The leaving vault's text is not left readable in the file either.
  EXPECT_EQ(slurp(file).find("zanzibarquux"), std::string::npos);
  auto recorded = read_binding(*index);
  ASSERT_TRUE(recorded && *recorded);
  EXPECT_EQ((*recorded)->root, b.native());

  // Reindexing B prunes nothing: A's rows were never B's to prune.
  auto report = reindex(b, *index, true);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->pruned, 0u);
  // Binding b already filled the index from b's files, so the reindex finds beta unchanged and has
  // nothing of its own to prune.
  EXPECT_EQ(report->unchanged, 1u);

  auto back = open_for_vault(file, a);
  ASSERT_TRUE(back);
  EXPECT_EQ(listed(*back), a_notes);
  EXPECT_EQ(found(*back, "walrus"), a_notes);
  EXPECT_EQ(stored_paths(file), a_notes);
}

TEST_F(BindingTest, WhatOpeningFindsAndDoes) {
  auto fresh = Index::open(file);
  ASSERT_TRUE(fresh);
  // A new index is recorded and left as empty as it was.
  EXPECT_EQ(bind(*fresh, a), Bound::Found::None);
  EXPECT_TRUE(listed(*fresh).empty());
  ASSERT_TRUE(reindex(a, *fresh, true));
  // The record written by the first bind now names a, so a second bind is Same.
  EXPECT_EQ(bind(*fresh, a), Bound::Found::Same);
  EXPECT_EQ(listed(*fresh), a_notes);

  // Binding the same open index to b, without reopening it, drops a's rows. Because fill defaults
  // to true, it also fills the index from b in that same call.
  auto other = bind_to_vault(*fresh, b);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->found, Bound::Found::Other);
  EXPECT_EQ(other->previous_root, a.native());
  EXPECT_EQ(listed(*fresh), b_notes);
}

TEST_F(BindingTest, AnIndexFromBeforeTheRecordIsRebuiltForTheVault) {
  {
    auto old = Index::open(file);
    ASSERT_TRUE(old);
    notefile::Note ghost;
    ghost.path = "Raw/ghost.md";
    ghost.folder = "raw";
    ghost.title = "Ghost";
    ghost.frontmatter_json = "{}";
    ASSERT_TRUE(old->upsert(ghost, {}, "walrus from nobody knows where"));
  }
  // With the record gone, the ghost note written above cannot be attributed to any vault. Binding
  // therefore reports Unrecorded, and ghost disappears from both listing and search.
  exec(file, "DROP TABLE IF EXISTS vault_binding");
  auto index = Index::open(file);
  ASSERT_TRUE(index);
  EXPECT_EQ(bind(*index, a), Bound::Found::Unrecorded);
  EXPECT_EQ(listed(*index), a_notes);
  EXPECT_EQ(found(*index, "walrus"), a_notes);
}

TEST_F(BindingTest, OneVaultSpeltOtherwiseIsTheSameVault) {
  fs::create_symlink(a, t.path / "a-link");
  {
    Index index = opened(a);
  }
  // Four spellings of a: a trailing separator, a detour into Raw and back, the symlink, and a "."
  // in the parent. Each must match the identity that opened(a) recorded.
  for (const fs::path& spelling : {a / "", a / "." / "Raw" / "..", t.path / "a-link", t.path / "." / "a"}) {
    auto index = Index::open(file);
    ASSERT_TRUE(index);
    EXPECT_EQ(bind(*index, spelling), Bound::Found::Same) << spelling;
    EXPECT_EQ(listed(*index), a_notes) << spelling;
  }
}

TEST_F(BindingTest, AVaultRecordedBeforeItExistedIsStillItselfOnceMade) {
  // Reached through a link, so its canonical form differs from the path.
  fs::create_directories(t.path / "real");
  fs::create_symlink(t.path / "real", t.path / "via");
  const fs::path later = t.path / "via" / "later";
  // later does not exist yet, so its identity is recorded lexically, through via. Once spit
  // creates it, the canonical form runs through real, and both spellings must still answer Same.
  auto index = open_for_vault(file, later);
  ASSERT_TRUE(index);
  spit(later / "Raw/late.md", "# Late\n\nwalrus.\n");
  ASSERT_TRUE(reindex(later, *index, true));
  EXPECT_EQ(bind(*index, later), Bound::Found::Same);
  EXPECT_EQ(bind(*index, t.path / "real" / "later"), Bound::Found::Same);
  EXPECT_EQ(listed(*index), std::set<std::string>{"Raw/late.md"});
}

TEST_F(BindingTest, AFillingCutShortIsResumedByTheNextOpening) {
  {
    Index index = opened(b);
  }
  // Bound to A and emptied, but stopped before its notes were written.
  auto cut = open_for_vault(file, a, {.fill = false, .limits = {}});
  ASSERT_TRUE(cut);
  EXPECT_TRUE(listed(*cut).empty());
  auto next = open_for_vault(file, a);
  ASSERT_TRUE(next);
  EXPECT_EQ(listed(*next), a_notes);
}

TEST_F(BindingTest, WritesStopOnceAnotherProcessBindsTheFileToItsVault) {
  // Two Index objects on one file stand for two processes. Binding theirs to b makes mine's next
  // write fail with a message that names b and the environment variable, and the file keeps only
  // b's rows.
  Index mine = opened(a);
  Index theirs = opened(b);
  auto again = reindex(a, mine, false);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().display().find("bound to the vault " + b.string()), std::string::npos)
      << again.error().display();
  EXPECT_NE(again.error().display().find("VORNA_VAULT_INDEX"), std::string::npos);
  EXPECT_EQ(stored_paths(file), b_notes);
}

}  // namespace
}  // namespace store
