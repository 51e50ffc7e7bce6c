/*
 * Builds a temporary tree with a nested file, a hidden file, an empty directory, a link to a
 * directory and a dangling link. It walks the tree with and without following links and compares
 * the sets of entries seen. It also checks that list_dir fails on a missing directory and reports
 * nothing for an empty one.
 */
#include "util/walk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every entry as "relative/path:d" (a directory) or "relative/path:-"; a
// directory is entered only when it is one (a link to one only when followed).
std::set<std::string> walk_all(const fs::path& root, bool follow) {
  std::set<std::string> seen;
  // Every entry gets a tag, but walk_tree enters only those with is_dir, so the tags returned for
  // files are dropped.
  util::walk_tree(root, std::string(), follow,
                  [&](const util::DirEntry& e, const std::string& rel) -> std::optional<std::string> {
                    const std::string here = rel + std::string(e.name);
                    seen.insert(here + (e.is_dir ? ":d" : ":-"));
                    return here + "/";
                  });
  return seen;
}

TEST(WalkTree, VisitsEveryEntryWithItsDirectorysTag) {
  testing_support::TempDir t;
  t.write("a/b/c.md", "x");
  t.write(".hidden", "");
  t.mkdir("empty");
  fs::create_symlink(t.path / "a", t.path / "la");
  fs::create_symlink(t.path / "gone", t.path / "dangling");
  // Unfollowed, the link "la" is a plain entry and is not entered; the dangling link is a
  // non-directory either way, and the hidden file is listed.
  EXPECT_EQ(walk_all(t.path, false), (std::set<std::string>{"a:d", "a/b:d", "a/b/c.md:-", ".hidden:-",
                                                            "empty:d", "la:-", "dangling:-"}));
  // Followed, "la" is entered, and the contents of "a" reappear under "la/".
  EXPECT_EQ(walk_all(t.path, true),
            (std::set<std::string>{"a:d", "a/b:d", "a/b/c.md:-", ".hidden:-", "empty:d", "la:d", "la/b:d",
                                   "la/b/c.md:-", "dangling:-"}));
}

TEST(ListDir, MissingDirectoryIsReported) {
  testing_support::TempDir t;
  int entries = 0;
  EXPECT_FALSE(util::list_dir(t.path / "none", false, [&](const util::DirEntry&) { ++entries; }));
  // The new temporary directory is empty, so this call succeeds without adding to the count.
  EXPECT_TRUE(util::list_dir(t.path, false, [&](const util::DirEntry&) { ++entries; }));
  EXPECT_EQ(entries, 0);
}

}  // namespace
