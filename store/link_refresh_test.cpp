#include "store/link_refresh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "store/reindex.h"
#include "store/sqlite.h"
#include "testing/temp_dir.h"

namespace store {
namespace {

namespace fs = std::filesystem;

class LinkRefreshTest : public ::testing::Test {
 protected:
  testing_support::TempDir tmp;
  fs::path root = tmp.path / "vault";
  Index index = *Index::open(tmp.path / "index.db");

  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  // "src>name" -> dst_path of every stored link.
  std::map<std::string, std::string> targets() {
    std::map<std::string, std::string> out;
    auto q = index.connection().prepare("SELECT src_path, dst_name, dst_path FROM vault_links");
    EXPECT_TRUE(q);
    auto r =
        q->each_row([&](const Statement& row) { out[*row.text(0) + ">" + *row.text(1)] = *row.text(2); });
    EXPECT_TRUE(r);
    return out;
  }
};

// Each later rule only takes what the earlier ones leave: title and stem,
// then aliases, then paths, then files.
TEST_F(LinkRefreshTest, RulesApplyInOrderAndSmallestPathWinsWithinOne) {
  write("Raw/a.md", "---\naliases: [Beta, \"Gamma\"]\n---\n# Alpha\n");
  write("Raw/b.md", "# Beta\n");  // Beta by title beats a's alias
  write("Raw/z.md", "---\nalias: Gamma\n---\n# Zed\n");  // a has the smaller path
  write("Raw/sub/Deep.md", "# Deep note\n");
  write("Raw/Deep.md", "---\ntitle: Shallow\n---\n");
  write("Wiki/Concepts/Topic.md", "---\ntitle: Not the stem\n---\n");
  write("Raw/files/pic.png", "png");
  write("Raw/other/pic.png", "png");
  write("Raw/sub/src.md",
        "[[Beta]] [[gamma]] [[Deep]] [[sub/Deep]] [[Raw/sub/Deep.md]] [[Deep.md]] ![[pic.png]] "
        "![[files/pic.png]] ![[nowhere.png]] [up](../a.md) [[Raw/missing]] [[Concepts/Topic.md]]\n"
        "---\n");
  write("Raw/sup.md", "---\nsupersedes: Raw/b.md, Gamma\n---\n# Sup\n");
  ASSERT_TRUE(reindex(root, index, true));
  const std::map<std::string, std::string> expected = {
      {"Raw/sub/src.md>Beta", "Raw/b.md"},
      {"Raw/sub/src.md>gamma", "Raw/a.md"},
      // A stem answers before a path does: Raw/Deep.md has stem Deep.
      {"Raw/sub/src.md>Deep", "Raw/Deep.md"},
      // Neither Raw/sub/sub/Deep.md nor sub/Deep.md: the note whose path ends so.
      {"Raw/sub/src.md>sub/Deep", "Raw/sub/Deep.md"},
      {"Raw/sub/src.md>Concepts/Topic.md", "Wiki/Concepts/Topic.md"},
      {"Raw/sub/src.md>Raw/sub/Deep.md", "Raw/sub/Deep.md"},
      {"Raw/sub/src.md>Deep.md", "Raw/sub/Deep.md"},  // the note's own folder first
      {"Raw/sub/src.md>pic.png", "Raw/files/pic.png"},  // by name: the smallest path
      {"Raw/sub/src.md>files/pic.png", "Raw/files/pic.png"},
      {"Raw/sub/src.md>nowhere.png", ""},
      {"Raw/sub/src.md>../a.md", "Raw/a.md"},
      {"Raw/sub/src.md>Raw/missing", ""},
      // supersedes entries take titles, stems and aliases, never paths.
      {"Raw/sup.md>Raw/b.md", ""},
      {"Raw/sup.md>Gamma", "Raw/a.md"},
  };
  EXPECT_EQ(targets(), expected);
}

// reindex_one after a capture resolves the dangling links the new note
// answers to (by title, alias or path), and after a removal the links
// that went to it go to the next note answering, or dangle.
TEST_F(LinkRefreshTest, ReindexOneResolvesDanglingLinksAndFollowsRemovals) {
  write("Raw/src.md", "[[Later]] [[Nick]] [[Raw/later]] [[Twin]]\n");
  write("Raw/twin-b.md", "# Twin\n");
  ASSERT_TRUE(reindex(root, index, true));
  write("Raw/later.md", "---\naliases: Nick\n---\n# Later\n");
  ASSERT_TRUE(reindex_one(root, index, "Raw/later.md"));
  write("Raw/twin-a.md", "# Twin\n");
  ASSERT_TRUE(reindex_one(root, index, "Raw/twin-a.md"));
  std::map<std::string, std::string> expected = {{"Raw/src.md>Later", "Raw/later.md"},
                                                 {"Raw/src.md>Nick", "Raw/later.md"},
                                                 {"Raw/src.md>Raw/later", "Raw/later.md"},
                                                 {"Raw/src.md>Twin", "Raw/twin-a.md"}};
  EXPECT_EQ(targets(), expected);
  fs::remove(root / "Raw/later.md");
  ASSERT_TRUE(reindex_one(root, index, "Raw/later.md"));
  fs::remove(root / "Raw/twin-a.md");
  ASSERT_TRUE(reindex_one(root, index, "Raw/twin-a.md"));
  expected = {{"Raw/src.md>Later", ""},
              {"Raw/src.md>Nick", ""},
              {"Raw/src.md>Raw/later", ""},
              {"Raw/src.md>Twin", "Raw/twin-b.md"}};
  EXPECT_EQ(targets(), expected);
}

}  // namespace
}  // namespace store
