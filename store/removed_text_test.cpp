#include "store/removed_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/index.h"
#include "testing/temp_dir.h"

namespace store {
namespace {

notefile::Note note(const std::string& path, const std::string& title) {
  notefile::Note n;
  n.path = path;
  n.folder = n.note_type = "raw";
  n.title = title;
  n.status = "active";
  n.frontmatter_json = "{}";
  n.mtime = n.created_at = 1;
  n.size = 10;
  return n;
}

// Four notes: a and b share every word, c's CJK text is also in b, and u
// alone holds "quokkazebra" and "glacier".
struct RemovedTextTest : ::testing::Test {
  std::optional<testing_support::TempDir> t;
  std::optional<Index> index;

  void SetUp() override {
    index.reset();
    t.emplace();
    auto opened = Index::open(t->path / "vault.db");
    ASSERT_TRUE(opened);
    index.emplace(std::move(*opened));
    ASSERT_TRUE(index->upsert(note("Raw/a.md", "Walrus"), {}, "walrus tusk"));
    ASSERT_TRUE(index->upsert(note("Raw/b.md", "Walrus"), {}, "walrus tusk 東京の会議"));
    ASSERT_TRUE(index->upsert(note("Raw/c.md", "Walrus"), {}, "walrus 東京の会議"));
    ASSERT_TRUE(index->upsert(note("Raw/u.md", "Walrus Glacier"), {}, "quokkazebra walrus tusk"));
  }
};

// Whether a word of a note's old text is left only in the full-text
// segments after the change, for the changes a run makes to one note.
TEST_F(RemovedTextTest, TellsWhetherAWordLeftEveryNote) {
  struct Case {
    const char* what;
    const char* path;
    std::function<notefile::Result<void>(Index&)> change;
    bool left_behind;
  };
  const std::vector<Case> cases = {
      {"removed, every word held elsewhere", "Raw/a.md", [](Index& i) { return i.remove("Raw/a.md"); },
       false},
      {"CJK text removed, held elsewhere", "Raw/c.md", [](Index& i) { return i.remove("Raw/c.md"); }, false},
      {"removed with a word of its own", "Raw/u.md", [](Index& i) { return i.remove("Raw/u.md"); }, true},
      {"rewritten keeping every word", "Raw/u.md",
       [](Index& i) {
         return i.upsert(note("Raw/u.md", "Walrus Glacier"), {}, "quokkazebra walrus tusk and more");
       },
       false},
      {"rewritten without its own word", "Raw/u.md",
       [](Index& i) { return i.upsert(note("Raw/u.md", "Walrus Glacier"), {}, "walrus tusk"); }, true},
      {"rewritten without a word of its title", "Raw/u.md",
       [](Index& i) { return i.upsert(note("Raw/u.md", "Walrus"), {}, "quokkazebra walrus tusk"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh index for each case
    RemovedText kept(index->connection());
    ASSERT_TRUE(kept.start());
    ASSERT_TRUE(kept.keep(c.path));
    ASSERT_TRUE(c.change(*index));
    const auto left = kept.words_left_behind();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, c.left_behind);
  }
}

// Text stored apart from its note's row cannot be kept: the answer is then
// yes, whatever the words, so that the caller merges.
TEST_F(RemovedTextTest, TextApartFromItsNoteCountsAsLeftBehind) {
  ASSERT_TRUE(index->connection().exec(
      "DELETE FROM vault_fts WHERE path = 'Raw/a.md';"
      "INSERT INTO vault_fts (rowid, path, title, body) VALUES (999, 'Raw/a.md', 'Walrus', 'walrus tusk')"));
  RemovedText kept(index->connection());
  ASSERT_TRUE(kept.start());
  ASSERT_TRUE(kept.keep("Raw/a.md"));
  ASSERT_TRUE(kept.keep("Raw/never-stored.md"));
  const auto left = kept.words_left_behind();
  ASSERT_TRUE(left);
  EXPECT_TRUE(*left);
}

// The kept text goes with the object: the connection can keep text again.
TEST_F(RemovedTextTest, StartsAgainOnTheSameConnection) {
  for (int round = 0; round < 2; ++round) {
    RemovedText kept(index->connection());
    ASSERT_TRUE(kept.start()) << round;
    ASSERT_TRUE(kept.keep("Raw/u.md"));
    const auto left = kept.words_left_behind();
    ASSERT_TRUE(left);
    EXPECT_FALSE(*left) << "nothing changed yet";
  }
}

}  // namespace
}  // namespace store
