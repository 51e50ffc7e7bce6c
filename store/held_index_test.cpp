#include "store/held_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/binding.h"
#include "store/reindex.h"
#include "testing/files.h"
#include "testing/program.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

notefile::Note note_at(std::string path, std::string title) {
  notefile::Note n;
  n.path = std::move(path);
  n.folder = "raw";
  n.title = std::move(title);
  n.note_type = "raw";
  n.status = "active";
  n.frontmatter_json = "{}";
  return n;
}

// Writes one note through a connection of its own, as another process would.
void write_elsewhere(const fs::path& file, const std::string& path, const std::string& word) {
  auto other = Index::open(file);
  ASSERT_TRUE(other) << other.error().display();
  ASSERT_TRUE(other->upsert(note_at(path, word), {}, word + " text"));
}

std::size_t hits(HeldIndex& held, std::string_view query) {
  auto index = held.get();
  EXPECT_TRUE(index) << index.error().display();
  if (!index) return 0;
  auto found = (*index)->search(query, 10);
  EXPECT_TRUE(found) << found.error().display();
  return found ? found->size() : 0;
}

// An index held at a path in a directory still to be made, first written by
// another connection.
class HeldIndexTest : public ::testing::Test {
 protected:
  TempDir t;
  fs::path file = t.path / "cache" / "index.db";
  HeldIndex held{file};
};

TEST_F(HeldIndexTest, StaysOpenAndSeesWritesByOtherConnections) {
  EXPECT_EQ(hits(held, "walrus"), 0u);
  write_elsewhere(file, "Raw/a.md", "walrus");
  EXPECT_EQ(hits(held, "walrus"), 1u);
  write_elsewhere(file, "Raw/b.md", "walrus");
  EXPECT_EQ(hits(held, "walrus"), 2u);
  EXPECT_EQ(held.opens(), 1);
}

TEST_F(HeldIndexTest, OpensAgainWhenTheFileIsReplacedOrRemoved) {
  write_elsewhere(file, "Raw/a.md", "walrus");
  EXPECT_EQ(hits(held, "walrus"), 1u);

  // A rebuilt index renamed over the path.
  const fs::path rebuilt = t.path / "rebuilt.db";
  write_elsewhere(rebuilt, "Raw/b.md", "narwhal");
  fs::rename(rebuilt, file);
  EXPECT_EQ(hits(held, "narwhal"), 1u);
  EXPECT_EQ(hits(held, "walrus"), 0u);
  EXPECT_EQ(held.opens(), 2);

  // Removed: opened afresh, empty, as a new open would find it.
  fs::remove(file);
  EXPECT_EQ(hits(held, "narwhal"), 0u);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(held.opens(), 3);
}

// The index moved aside (its -wal and -shm with it) and a new one made at
// the path by a process that is still writing it: dropping the old
// connection leaves the new index's files alone.
TEST_F(HeldIndexTest, LettingGoOfAReplacedFileKeepsTheNewOnesLog) {
  write_elsewhere(file, "Raw/a.md", "walrus");
  EXPECT_EQ(hits(held, "walrus"), 1u);
  for (const char* suffix : {"-wal", "-shm", ""}) {
    fs::path from = file, to = t.path / "aside.db";
    from += suffix;
    to += suffix;
    if (fs::exists(from)) fs::rename(from, to);
  }
  auto writer = Index::open(file);
  ASSERT_TRUE(writer) << writer.error().display();
  ASSERT_TRUE(writer->upsert(note_at("Raw/b.md", "narwhal"), {}, "narwhal text"));
  fs::path log = file;
  log += "-wal";
  ASSERT_TRUE(fs::exists(log));

  EXPECT_EQ(hits(held, "narwhal"), 1u);
  EXPECT_TRUE(fs::exists(log));
  auto count = writer->count();
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1);
}

TEST_F(HeldIndexTest, AFailedOpenIsTriedAgain) {
  std::ofstream(file.parent_path()) << "a file where the directory goes";
  EXPECT_FALSE(held.get());
  fs::remove(file.parent_path());
  EXPECT_TRUE(held.get());
}

// Held for a vault while another process rebuilds the file for its own: the
// binding is checked on every use, so the server never answers with the
// other vault's rows, and gets its own back.
TEST_F(HeldIndexTest, HeldForAVaultItNeverServesAnotherVaultsRows) {
  const fs::path mine = t.path / "mine", theirs = t.path / "theirs";
  testing_support::spit(mine / "Raw/a.md", "# Mine\n\nwalrus here.\n");
  testing_support::spit(theirs / "Raw/b.md", "# Theirs\n\nwalrus there, and narwhal.\n");
  HeldIndex bound(file, mine);
  auto first = bound.get();
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(reindex(mine, **first, true));
  EXPECT_EQ(hits(bound, "walrus"), 1u);

  auto other = open_for_vault(file, theirs);
  ASSERT_TRUE(other) << other.error().display();
  ASSERT_EQ(other->search("narwhal", 10)->size(), 1u);

  EXPECT_EQ(hits(bound, "narwhal"), 0u);
  auto again = bound.get();
  ASSERT_TRUE(again);
  auto notes = (*again)->list(std::nullopt, 10);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ(notes->front().path, "Raw/a.md");
  EXPECT_EQ(bound.opens(), 1);
}

}  // namespace
}  // namespace store
