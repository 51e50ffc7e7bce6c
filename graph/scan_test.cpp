/*
 * Exercises scan and family on scratch trees built by TempTree, whose canonical root is passed as
 * the home directory so that ids come out home-collapsed as "~/...". Each test lays out
 * repositories (directories holding .git), manifests and links, runs the scan through the
 * fixture's run helper and compares node ids and edges flattened to strings. Both lists come out
 * sorted because Graph keeps nodes in a map and edges in a set. The cases cover path dependencies,
 * depth and skipped directories, nested repositories, Xcode and SwiftPM URLs, ~/.local/bin links,
 * declared projects, hostile trees and independence from listing order.
 */
#include "graph/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graph/test_tree.h"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::project;
using testing::TempTree;
using ::testing::UnorderedElementsAre;

// The tree's root is the home directory; scans walk ~/w unless told otherwise.
class ScanTest : public ::testing::Test {
 protected:
  TempTree t;

  // With no roots given, only ~/w under the scratch home is walked, so files placed elsewhere,
  // such as under outside/ or .local/, are never listed as programs.
  Graph run(std::vector<fs::path> roots = {}, const core::FleetIndex& fleet = {}) {
    if (roots.empty()) roots.push_back(t / "w");
    return scan(roots, t.root(), fleet);
  }

  // Graph::nodes is a std::map, so ids come out in byte order rather than walk order; every
  // expected list below is written sorted for that reason.
  static std::vector<std::string> ids(const Graph& g) {
    std::vector<std::string> out;
    for (const auto& [id, n] : g.nodes) out.push_back(id);
    return out;
  }
  // Edges follow the defaulted comparison over from, then to, then kind, so two edges from the
  // same program list by target.
  static std::vector<std::string> edges(const Graph& g) {
    std::vector<std::string> out;
    for (const auto& e : g.edges) out.push_back(e.from + " -> " + e.to + " " + std::string(e.kind));
    return out;
  }
};

// The workspace members a and b both lie in repository ~/w/app, so a's path dependency on b stays
// inside one program and gives no edge; only web's file: dependency crosses programs, and the
// version-only dependency "x" gives nothing.
TEST_F(ScanTest, RepositoryIsOneProgramAndSiblingsAreWiredByPath) {
  t.repo("w/app");
  t.file("w/app/Cargo.toml", "[workspace]\nmembers=[\"a\",\"b\"]\n");
  t.file("w/app/a/Cargo.toml", "[dependencies]\nb = { path = \"../b\" }\n");
  t.file("w/app/b/Cargo.toml", "[package]\nname=\"b\"\n");
  t.repo("w/web");
  t.file("w/web/package.json", R"({"dependencies":{"app":"file:../app","x":"^1.0.0"}})");

  const Graph g = run();
  EXPECT_THAT(ids(g), ElementsAre("~/w/app", "~/w/web"));
  EXPECT_THAT(edges(g), ElementsAre("~/w/web -> ~/w/app npm-file"));
  EXPECT_THAT(g.nodes.at("~/w/app").langs, ElementsAre("rust"));
  EXPECT_THAT(g.trees, ElementsAre("~/w"));
}

TEST_F(ScanTest, PathDependencyTargets) {
  t.repo("w/a");
  t.file(
      "w/a/package.json",
      R"({"dependencies":{"plain":"file:../plain/lib","ghost":"link:../ghost","out":"file:../../elsewhere",)"
      R"("abs":"file:/nowhere/at/all"}})");
  // The directory exists but holds no manifest and lies in no repository, so the edge targets
  // ~/w/plain/lib itself rather than an ancestor.
  t.file("w/plain/lib/README.md", "no manifest here");

  const Graph g = run();
  // A target outside every repository is the resolved directory itself,
  // existing or not; one outside the roots gives nothing.
  EXPECT_THAT(edges(g), ElementsAre("~/w/a -> ~/w/ghost npm-file", "~/w/a -> ~/w/plain/lib npm-file"));
  EXPECT_THAT(ids(g), ElementsAre("~/w/a", "~/w/ghost", "~/w/plain/lib"));
  // A node made only as an edge target has no manifest read for it, so it has no language.
  EXPECT_THAT(g.nodes.at("~/w/ghost").langs, IsEmpty());
}

// ~/w/1/2/3/4/5/6/7 lies seven levels below the root and is still listed; ~/w/a/1/2/3/4/5/6/7 lies
// eight below, so its go.mod is never seen.
TEST_F(ScanTest, DepthLimitAndSkippedDirectories) {
  t.file("w/1/2/3/4/5/6/7/go.mod", "module seven\n");
  t.file("w/a/1/2/3/4/5/6/7/go.mod", "module eight\n");
  t.file("w/skip/node_modules/x/package.json", "{}");
  t.file("w/skip/target/Cargo.toml", "");
  t.file("w/skip/.build/Package.swift", "");
  t.file("w/.hidden/build.zig.zon", ".{}");
  // A skipped directory is never read but still counts as a repository.
  t.repo("w/vendor");
  // This manifest is never read, yet the path dependency on vendor/sub still resolves to the
  // enclosing repository ~/w/vendor, which becomes a node.
  t.file("w/vendor/sub/Cargo.toml", "");
  t.file("w/user/Cargo.toml", "[dependencies]\nv = { path = \"../vendor/sub\" }\n");

  const Graph g = run();
  // Hidden directories are walked, so ~/w/.hidden is a program, while nothing under node_modules,
  // target or .build below skip appears.
  EXPECT_THAT(ids(g), ElementsAre("~/w/.hidden", "~/w/1/2/3/4/5/6/7", "~/w/user", "~/w/vendor"));
  EXPECT_THAT(edges(g), ElementsAre("~/w/user -> ~/w/vendor cargo-path"));
}

// The inner repository is its own program with its manifest one level down in deep/;
// tools/package.json has no repository of its own and so counts toward ~/w/outer, whose only
// language is then node; ~/w/loose/proj, in no repository, is its manifest's own directory.
TEST_F(ScanTest, NestedRepositoriesAndLooseManifests) {
  t.repo("w/outer");
  t.repo("w/outer/inner");
  t.file("w/outer/inner/deep/go.mod", "module inner\n");
  t.file("w/outer/tools/package.json", "{}");
  t.file("w/loose/proj/Cargo.toml", "");

  const Graph g = run();
  EXPECT_THAT(ids(g), ElementsAre("~/w/loose/proj", "~/w/outer", "~/w/outer/inner"));
  EXPECT_THAT(g.nodes.at("~/w/outer").langs, ElementsAre("node"));
  EXPECT_THAT(g.nodes.at("~/w/outer/inner").langs, ElementsAre("go"));
}

TEST_F(ScanTest, XcodeProjectsAndRepositoryUrls) {
  t.file("w/ios/App.xcodeproj/project.pbxproj",
         "/* XCLocalSwiftPackageReference \"Kit\" */\n"
         "repositoryURL = \"https://github.com/org/Engine.git\";\n");
  // With no project.pbxproj inside, this .xcodeproj directory yields no program.
  t.file("w/ios/Empty.xcodeproj/README", "no project file");
  t.file("w/ios/Kit/Package.swift",
         ".package(url: \"https://example.com/x/Core.git.git\", from: \"1.0.0\"),\n"
         ".package(url: \"https://example.com/x/unknown\", from: \"1.0.0\"),\n"
         ".package(url: \"https://example.com/x/kit\", from: \"1.0.0\"),\n");
  // Names are matched without regard to case: Engine finds ~/w/engine, and Core.git.git, with both
  // .git suffixes dropped, finds both ~/w/a/CORE and ~/w/b/core; "unknown" matches no program and
  // gives no edge.
  t.repo("w/a/CORE");
  t.file("w/a/CORE/go.mod", "module core\n");
  t.repo("w/b/core");
  t.file("w/b/core/go.mod", "module core\n");
  t.repo("w/engine");
  t.file("w/engine/Cargo.toml", "");

  const Graph g = run();
  EXPECT_THAT(ids(g),
              ElementsAre("~/w/a/CORE", "~/w/b/core", "~/w/engine", "~/w/ios/App.xcodeproj", "~/w/ios/Kit"));
  EXPECT_THAT(g.nodes.at("~/w/ios/App.xcodeproj").langs, ElementsAre("swift"));
  // "Core" matches both repositories; the greater id wins. A URL naming
  // the program itself leaves no edge.
  EXPECT_THAT(edges(g), ElementsAre("~/w/ios/App.xcodeproj -> ~/w/engine xcode-git-pkg",
                                    "~/w/ios/App.xcodeproj -> ~/w/ios/Kit xcode-local-pkg",
                                    "~/w/ios/Kit -> ~/w/b/core swiftpm-git"));
}

// Only links that resolve into an existing program are recorded: tool and tool-alias both land in
// ~/w/tool, while the link into ~/w/loose (no repository, no manifest), the one outside the roots,
// the dangling one and the plain file add nothing.
TEST_F(ScanTest, InstalledCommands) {
  t.repo("w/tool");
  t.file("w/tool/target/release/tool", "binary");
  t.file("w/loose/bin/x", "binary");
  t.file("outside/y", "binary");
  t.link(".local/bin/tool", t / "w/tool/target/release/tool");
  t.link(".local/bin/tool-alias", t / "w/tool/target/release/tool");
  t.link(".local/bin/loose", t / "w/loose/bin/x");
  t.link(".local/bin/out", t / "outside/y");
  t.link(".local/bin/dangling", t / "w/tool/gone");
  t.file(".local/bin/plain", "not a link");

  const Graph g = run();
  EXPECT_THAT(ids(g), ElementsAre("~/w/tool"));
  EXPECT_THAT(g.nodes.at("~/w/tool").bins, ElementsAre("tool", "tool-alias"));
  // Installed commands alone give a program no language.
  EXPECT_THAT(g.nodes.at("~/w/tool").langs, IsEmpty());
}

// alpha is listed first, so it wins ~/w/two over beta's wider root; the trailing slash in
// "~/w/two/" does not stop the match.
TEST_F(ScanTest, DeclaredProjectsLendNameAndDomain) {
  t.repo("w/one");
  t.file("w/one/sub/go.mod", "module x\n");
  t.repo("w/two");
  t.file("w/two/go.mod", "module x\n");
  t.repo("w/three");
  t.file("w/three/go.mod", "module x\n");
  core::FleetIndex fleet;
  fleet.projects.push_back(project("alpha", "driver", {"~/w/one/sub", "~/w/two/"}));
  fleet.projects.push_back(project("beta", "ops", {"~/w"}));

  const Graph g = run({}, fleet);
  using Decl = std::pair<std::string, std::string>;
  // The program ~/w/one lies above alpha's root, not under it.
  EXPECT_EQ(g.nodes.at("~/w/one").declared, Decl("beta", "ops"));
  EXPECT_EQ(g.nodes.at("~/w/two").declared, Decl("alpha", "driver"));
  EXPECT_EQ(g.nodes.at("~/w/three").declared, Decl("beta", "ops"));
}

// The directory whose name holds a raw byte gives no node; bin's unparsable package.json and cfg's
// broken Cargo.toml still make their directories programs, only without edges; the dangling links,
// one named like a manifest, give nothing.
TEST_F(ScanTest, HostileTreesEndQuietly) {
  t.file("w/a/Cargo.toml", "");
  t.link("w/a/loop", t / "w/a");
  t.link("w/a/dangling", t / "w/nothing");
  t.link("w/a/Cargo.toml.bak", t / "w/nothing");
  t.file("w/bad\xff/Cargo.toml", "");
  t.file("w/bin/package.json", "\xff\xfe not utf-8 {");
  t.file("w/cfg/Cargo.toml", "[dependencies\nbroken = ");

  const Graph g = run();
  // The self-link is followed until the depth limit: ~/w/a is listed at
  // depth 1, and each pass through the loop one level deeper, up to 7.
  std::vector<std::string> expected{"~/w/a"};
  for (int i = 0; i < 6; ++i) expected.push_back(expected.back() + "/loop");
  expected.insert(expected.end(), {"~/w/bin", "~/w/cfg"});
  // ids() yields map order, so the expected list is sorted to match.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids(g), expected);
  EXPECT_THAT(g.nodes.at("~/w/bin").langs, ElementsAre("node"));
  EXPECT_THAT(g.edges, IsEmpty());
}

TEST_F(ScanTest, ManyLinksIntoTheirOwnAncestorsStayBounded) {
  // Twelve links back to their parent would mean 12^7 listings if every
  // cyclic path were followed to the depth limit.
  t.file("w/a/Cargo.toml", "");
  for (int i = 0; i < 12; ++i) t.link("w/a/l" + std::to_string(i), t / "w/a");
  // Twelve first-level loops allow 12^7 = 35,831,808 paths at depth 7; the bound checked below is
  // far under that.
  const Graph g = run();
  EXPECT_TRUE(g.nodes.contains("~/w/a"));
  // Only the loop paths within the budget became programs.
  EXPECT_LT(g.nodes.size(), 5000u);
}

// Home /elsewhere contains neither root, so trees and ids stay absolute; the missing root is still
// kept in trees although it yields nothing.
TEST_F(ScanTest, MissingRootsAndHomeOutsideTheTrees) {
  t.file("w/a/go.mod", "module a\n");
  const Graph g = scan({t / "w", t / "missing"}, "/elsewhere", {});
  EXPECT_THAT(g.trees, ElementsAre((t / "w").string(), (t / "missing").string()));
  EXPECT_THAT(ids(g), ElementsAre((t / "w/a").string()));
}

TEST_F(ScanTest, SameTreeSameGraphWhateverTheCreationOrder) {
  // Entries made in opposite orders tend to be listed in different orders.
  const std::vector<std::string> names{"zeta", "alpha", "mid", "beta", "omega", "gamma"};
  // Pass 0 creates the names in reverse under r2, pass 1 in the given order under r1; each link
  // name carries its pass so the two sets of links do not collide.
  for (int pass = 0; pass < 2; ++pass) {
    const std::string base = pass ? "w/r1/" : "w/r2/";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& n = pass ? names[i] : names[names.size() - 1 - i];
      t.repo(base + n);
      t.file(base + n + "/package.json", R"({"dependencies":{"a":"file:../alpha","z":"file:../zeta"}})");
      t.file(base + n + "/Package.swift", ".package(url: \"https://x/Gamma.git\", from: \"1.0.0\")");
      t.link(".local/bin/" + std::to_string(pass) + n, t / (base + n));
    }
  }
  // Removes every occurrence of the prefix, so "~/w/r1/mid -> ~/w/r1/alpha npm-file" and its r2
  // twin both become "mid -> alpha npm-file".
  auto strip = [](std::vector<std::string> v, std::string_view prefix) {
    for (auto& s : v) {
      for (auto p = s.find(prefix); p != std::string::npos; p = s.find(prefix)) s.erase(p, prefix.size());
    }
    return v;
  };
  const Graph g1 = run({t / "w/r1"});
  const Graph g2 = run({t / "w/r2"});
  EXPECT_EQ(strip(edges(g1), "~/w/r1/"), strip(edges(g2), "~/w/r2/"));
  EXPECT_EQ(strip(ids(g1), "~/w/r1/"), strip(ids(g2), "~/w/r2/"));
  EXPECT_EQ(g1.edges.size(), 15u);  // each of 6 to alpha, zeta and gamma, but not itself
}

TEST(Family, TopLevelDirectoryUnderTheFirstProperAncestor) {
  const std::vector<std::string> trees{"~/w", "~/w2", "/srv"};
  struct Case {
    const char* id;
    const char* family;
  };
  // ~/w does not contain ~/w2/x/y (the prefix must end at a separator), ~/w2 does, giving x; ~/w2
  // itself has no proper ancestor tree, giving its last piece; ~/wx/y likewise gives y; ~/w//a/b
  // still lies under ~/w and gives a.
  const Case cases[] = {
      {"~/w2/x/y", "x"},       {"~/w2", "w2"},  {"~/w/a", "a"},    {"/srv/p/q/r", "p"},
      {"/opt/thing", "thing"}, {"~/wx/y", "y"}, {"~/w//a/b", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(family(c.id, trees), c.family) << c.id;
  EXPECT_EQ(family("~/x/y", {}), "y");
}

}  // namespace
}  // namespace graph
