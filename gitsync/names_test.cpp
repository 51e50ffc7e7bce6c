// The names sync gives and recognises, and the lines it keeps in
// `.gitignore`: pure text, no git needed.
#include <gtest/gtest.h>

#include "gitsync/ignore.h"
#include "gitsync/resolve.h"

namespace {

// A counter of 1 adds no number, 3 adds " 3" before the closing parenthesis, and a path without an
// extension gets no dot after it.
TEST(ConflictCopies, AreNamedBesideTheirNoteAndRecognised) {
  struct Case {
    const char* path;
    int n;
    const char* copy;
  };
  const Case cases[] = {
      {"Raw/plan.md", 1, "Raw/plan (conflict host 2026-01-02).md"},
      {"Raw/plan.md", 3, "Raw/plan (conflict host 2026-01-02 3).md"},
      {"VAULT.md", 1, "VAULT (conflict host 2026-01-02).md"},
      {"Wiki/Concepts/a.b.md", 1, "Wiki/Concepts/a.b (conflict host 2026-01-02).md"},
      {"Tools/run", 1, "Tools/run (conflict host 2026-01-02)"},
  };
  for (const auto& c : cases) {
    const std::string copy = gitsync::conflict_copy_name(c.path, "host 2026-01-02", c.n);
    EXPECT_EQ(copy, c.copy);
    // Only the file name part is checked, since is_conflict_copy is given a name rather than a
    // path.
    EXPECT_TRUE(gitsync::is_conflict_copy(copy.substr(copy.rfind('/') + 1))) << copy;
  }
  // A parenthesis without the mark, the mark word alone, or an unclosed mark must not count as
  // copies.
  for (const char* name : {"plan.md", "plan (draft).md", "conflict.md", "a (conflict.md"}) {
    EXPECT_FALSE(gitsync::is_conflict_copy(name)) << name;
  }
}

TEST(UnionLines, KeepsOursAndAddsTheirsMissingLinesOnce) {
  EXPECT_EQ(gitsync::union_lines("a\nb\n", "b\nc\n"), "a\nb\nc\n");
  // Their repeated "c" is added once, and ours, lacking a final line feed, gains one before it.
  EXPECT_EQ(gitsync::union_lines("a", "c\nc\n"), "a\nc\n");
  EXPECT_EQ(gitsync::union_lines("", "x\n"), "x\n");
  EXPECT_EQ(gitsync::union_lines("x\n", ""), "x\n");
}

TEST(IgnoreLines, AreAddedOnceAndNameTheIndexLiterally) {
  const std::string first = gitsync::with_ignore_lines("*.swp\n", std::string("cache/my index[1].db"));
  EXPECT_TRUE(first.starts_with("*.swp\n")) << first;
  for (const char* line : {"\n.*.tmp-*\n", "\n/.trash/\n", "\n/cache/my\\ index\\[1].db\n",
                           "\n/cache/my\\ index\\[1].db-wal\n"}) {
    EXPECT_NE(first.find(line), std::string::npos) << line << " in " << first;
  }
  // Applying it to its own result changes nothing, so repeated syncs never grow the file.
  EXPECT_EQ(gitsync::with_ignore_lines(first, std::string("cache/my index[1].db")), first);
  // Without an index path no index lines are added.
  EXPECT_EQ(gitsync::with_ignore_lines("", std::nullopt).find(".db"), std::string::npos);
}

}  // namespace
