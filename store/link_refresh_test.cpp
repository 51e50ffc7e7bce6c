#include "store/link_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Every stored link row but its creation time, sorted.
std::vector<std::string> link_rows(Index& index) {
  std::vector<std::string> rows;
  auto q = index.connection().prepare(
      "SELECT src_path, dst_name, dst_path, kind, source FROM vault_links "
      "ORDER BY src_path, dst_name, kind");
  EXPECT_TRUE(q);
  if (!q) return rows;
  EXPECT_TRUE(q->each_row([&](const Statement& s) {
    rows.push_back(s.text(0).value_or("?") + " | " + s.text(1).value_or("?") + " -> " +
                   s.text(2).value_or("?") + " (" + s.text(3).value_or("?") + ", " + s.text(4).value_or("?") +
                   ")");
  }));
  return rows;
}

// An incremental run looks again only at the links a written or removed
// note may reach, so each way a change moves a link is checked against a
// full reindex of the changed vault.
TEST(IncrementalLinks, AfterAChangeLinkRowsAreThoseOfAFullReindex) {
  using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;  // none: removed
  struct Case {
    const char* what;
    Files before, change;
  };
  const std::string src =
      "[[Topic]] [[topic]] [[Nick]] [[Stemmed]] [[Stemmed.md]] [[Wiki/Deep/Place]] [[Deep/Place]] "
      "[p](../Wiki/Deep/Place.md) [[Old Title]] [[New Title]] [[Twin]] ![[pic.png]] [[Missing]]\n";
  const std::vector<Case> cases = {
      {"nothing changed", {{"Raw/src.md", src}, {"Raw/old.md", "# Old Title\n"}}, {}},
      {"a new note resolves dangling links by title", {{"Raw/src.md", src}}, {{"Raw/t.md", "# Topic\n"}}},
      {"by alias", {{"Raw/src.md", src}}, {{"Raw/n.md", "---\naliases: [Nick]\n---\n# Someone\n"}}},
      {"by file stem", {{"Raw/src.md", src}}, {{"Raw/Stemmed.md", "---\ntitle: Other\n---\nx\n"}}},
      {"by path and folder suffix", {{"Raw/src.md", src}}, {{"Wiki/Deep/Place.md", "# Somewhere\n"}}},
      {"a removed note leaves links dangling or to the next note answering",
       {{"Raw/src.md", src},
        {"Raw/twin-a.md", "# Twin\n"},
        {"Raw/twin-b.md", "# Twin\n"},
        {"Raw/t.md", "---\naliases: Nick\n---\n# Topic\n"}},
       {{"Raw/twin-a.md", std::nullopt}, {"Raw/t.md", std::nullopt}}},
      {"a changed title",
       {{"Raw/src.md", src}, {"Raw/x.md", "# Old Title\n"}},
       {{"Raw/x.md", "# New Title\n"}}},
      {"an alias added goes before a holder with a greater path; a title before an alias",
       {{"Raw/src.md", src}, {"Raw/z.md", "---\naliases: [Nick, Topic]\n---\n# Zed\n"}},
       {{"Raw/a.md", "---\naliases: Nick\n---\n# Alpha\n"}, {"Raw/t.md", "# topic\n"}}},
      {"an alias removed",
       {{"Raw/src.md", src},
        {"Raw/a.md", "---\naliases: Nick\n---\n# Alpha\n"},
        {"Raw/z.md", "---\naliases: [Nick]\n---\n# Zed\n"}},
       {{"Raw/a.md", "# Alpha\n"}}},
      {"an attachment that appeared", {{"Raw/src.md", src}}, {{"Raw/files/pic.png", "png"}}},
      {"the linking note itself rewritten",
       {{"Raw/src.md", src}, {"Raw/t.md", "# Topic\n"}},
       {{"Raw/src.md", src + "[[Topic]] more [[Alpha]]\n"}, {"Raw/a.md", "# Alpha\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir tmp;
    const fs::path root = tmp.path / "vault";
    const auto put = [&](const Files& files) {
      for (const auto& [path, text] : files) {
        const fs::path file = root / path;
        if (!text) {
          fs::remove(file);
          continue;
        }
        const bool existed = fs::exists(file);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << *text;
        // A rewrite of the same size must not look unchanged to the run.
        if (existed) fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
      }
    };
    put(c.before);
    // Enough other notes that a run reads only the titles its links need.
    for (int i = 0; i < 300; ++i)
      put({{"Raw/filler/f" + std::to_string(i) + ".md", "# Filler\n[[Topic]]\n"}});
    auto index = Index::open(tmp.path / "index.db");
    ASSERT_TRUE(index);
    ASSERT_TRUE(reindex(root, *index, false));
    put(c.change);
    ASSERT_TRUE(reindex(root, *index, true));
    const auto incremental = link_rows(*index);
    auto fresh = Index::open(tmp.path / "fresh.db");
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(reindex(root, *fresh, false));
    EXPECT_EQ(incremental, link_rows(*fresh));
  }
}

}  // namespace
}  // namespace store
