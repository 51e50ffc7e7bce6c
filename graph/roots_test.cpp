/*
 * Tests tilde expansion and normalisation in expand_root. Also tests default_roots on temporary
 * trees built with TempTree and fleets built with `project`, checking the order, merged parents,
 * nesting, and the handling of files and links.
 */
#include "graph/roots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graph/test_tree.h"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::project;
using testing::TempTree;

TEST(ExpandRoot, TildeAndNormalisation) {
  const std::filesystem::path home = "/home/u";
  EXPECT_EQ(expand_root("~/w/./a/../b/", home), "/home/u/w/b");
  EXPECT_EQ(expand_root("~", home), "~");
  EXPECT_EQ(expand_root("~user/x", home), "~user/x");
  EXPECT_EQ(expand_root("/srv//x/..", home), "/srv");
  EXPECT_EQ(expand_root("../x", home), "../x");
  EXPECT_EQ(expand_root("~/x", ""), "x");
}

TEST(DefaultRoots, ParentsOfDeclaredRootsAndPolyRepoOutermostOnly) {
  TempTree t;
  t.dir("work/a/x");
  t.dir("work/poly-repo/inner/p");
  t.dir("opt/b/tool");
  core::FleetIndex fleet;
  fleet.projects.push_back(project("x", "ops", {"~/work/a/x", "~/work/a/y/", "~/work/poly-repo/inner/p"}));
  // Absolute roots, missing parents, and a lone name (no parent) are fine.
  fleet.projects.push_back(project("b", "ops", {(t / "opt/b/tool").string(), "~/gone/z", "name"}));

  // "work/poly-repo/inner" is dropped as nested in "work/poly-repo". The parent of "~/gone/z" does
  // not exist, and "name" has no parent. The rest come in path order.
  EXPECT_THAT(default_roots(t.root(), fleet), ElementsAre(t / "opt/b", t / "work/a", t / "work/poly-repo"));
}

TEST(DefaultRoots, NothingWithoutFleetOrPolyRepo) {
  TempTree t;
  EXPECT_THAT(default_roots(t.root(), {}), IsEmpty());
  // A plain file at the poly-repo path does not count as a root.
  t.file("work/poly-repo", "a file, not a directory");
  EXPECT_THAT(default_roots(t.root(), {}), IsEmpty());
}

TEST(DefaultRoots, LinkedDirectoriesCount) {
  TempTree t;
  t.dir("real");
  // A symbolic link to a directory counts as an existing directory and is kept under its own path.
  t.link("work/poly-repo", t / "real");
  EXPECT_THAT(default_roots(t.root(), {}), ElementsAre(t / "work/poly-repo"));
}

}  // namespace
}  // namespace graph
