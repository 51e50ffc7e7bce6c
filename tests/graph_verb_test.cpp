// The graph verb: the curated estate map and the machine-layer scan, run
// through the built program on trees made for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "graph/test_tree.h"
#include "testing/corpus.h"
#include "testing/program.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using graph::testing::TempTree;
using ::testing::IsSupersetOf;
using testing_support::ProgramResult;
using testing_support::run_program;

constexpr const char* kHint =
    "no estate map yet \xE2\x80\x94 write concept/estate-map.md (## group / - member / ## links / - A -> "
    "B),\n"
    "or see the machine layer with `vorna quelm graph --scan`\n";
constexpr const char* kDomains =
    R"("domains":[{"key":"fleet-infra","hex":"#3b82f6"},{"key":"driver","hex":"#f97316"},)"
    R"({"key":"channel","hex":"#06b6d4"},{"key":"gen-suite","hex":"#d946ef"},{"key":"product","hex":"#22c55e"},)"
    R"({"key":"research","hex":"#8b5cf6"},{"key":"website","hex":"#14b8a6"},{"key":"ops","hex":"#9ca3af"}])";

// The tree's root is HOME; the vault and the projects root live inside it.
class GraphVerb : public ::testing::Test {
 protected:
  TempTree t;

  ProgramResult graph(std::vector<std::string> args, bool with_home = true) {
    args.insert(args.begin(), "graph");
    testing_support::ProgramRun r;
    r.args = std::move(args);
    r.env = {{"HOME", with_home ? std::optional(t.root().string()) : std::nullopt},
             {"VORNA_HOME", (t / ".vorna").string()},
             {"VORNA_VAULT", (t / "vault").string()},
             {"VORNA_PROJECTS_DIR", (t / "projects").string()}};
    return run_program(r);
  }

  void declare(const std::string& dir, const std::string& name, const std::string& domain,
               const std::string& roots) {
    t.file("projects/" + dir + "/project.toml",
           "[project]\nname = \"" + name + "\"\ndomain = \"" + domain + "\"\nroots = [" + roots + "]\n");
  }

  static std::vector<std::string> edges(const ProgramResult& r) {
    std::vector<std::string> out;
    const auto j = util::Json::parse(r.out);
    for (const auto& e : j["edges"]) {
      out.push_back(e["from"].get<std::string>() + " -> " + e["to"].get<std::string>() + " " +
                    e["kind"].get<std::string>());
    }
    return out;
  }
};

TEST_F(GraphVerb, MissingNoteIsAnEmptyMap) {
  for (auto args : {std::vector<std::string>{}, {"--root", "/anywhere"}, {"-n", "3", "--whatever"}}) {
    const auto r = graph(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHint);
    EXPECT_EQ(r.err, "");
  }
  const auto j = graph({"--json"});
  EXPECT_EQ(j.status, 0);
  EXPECT_EQ(
      j.out,
      R"({"version":1,"kind":"curated","exists":false,"note":"concept/estate-map.md","groups":[],"nodes":[],"edges":[]})"
      "\n");
  // A directory, or bytes that are not UTF-8, in the note's place count as no note.
  t.dir("vault/concept/estate-map.md");
  EXPECT_EQ(graph({}).out, kHint);
  fs::remove(t / "vault/concept/estate-map.md");
  t.file("vault/concept/estate-map.md", "## A\n- \xff\n");
  EXPECT_EQ(graph({}).out, kHint);
}

TEST_F(GraphVerb, CuratedNoteAsTextAndJson) {
  t.file("vault/concept/estate-map.md",
         "---\ntitle: Estate\n---\n# Estate\n## Apps\n- web \xE2\x80\x94 the site\n- api\n"
         "## Links\n- web -> api : calls\n- api \xE2\x86\x92 db\n");
  const auto r = graph({"--root", "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "2 programs in 1 groups, 2 links \xE2\x80\x94 concept/estate-map.md\n"
            "  Apps: web, api\n");
  const auto j = graph({"--json"});
  EXPECT_EQ(
      j.out,
      R"({"version":1,"kind":"curated","exists":true,"note":"concept/estate-map.md","groups":[{"name":"Apps"}],)"
      R"("nodes":[{"id":"web","name":"web","group":"Apps","note":"the site"},)"
      R"({"id":"api","name":"api","group":"Apps","note":null},{"id":"db","name":"db","group":"","note":null}],)"
      R"("edges":[{"from":"web","to":"api","label":"calls"},{"from":"api","to":"db","label":null}]})"
      "\n");
}

TEST_F(GraphVerb, Failures) {
  struct Case {
    std::vector<std::string> args;
    bool with_home;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"foo", "bar"},
       true,
       2,
       "vorna-quelm: graph takes no positional arguments (got \"foo\") \xE2\x80\x94 try `vorna quelm graph "
       "--json`\n"},
      {{"--scan", "--json", "say \"hi\""},
       true,
       2,
       "vorna-quelm: graph takes no positional arguments (got \"say \\\"hi\\\"\") \xE2\x80\x94 try `vorna "
       "quelm graph "
       "--json`\n"},
      {{"--scan", "--root"}, true, 2, "vorna-quelm: --root needs a value\n"},
      {{"--scan", "--root", "/tmp"}, false, 1, "vorna-quelm: HOME is not set\n"},
      {{"--scan"}, false, 1, "vorna-quelm: HOME is not set\n"},
  };
  for (const auto& c : cases) {
    const auto r = graph(c.args, c.with_home);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Without --scan, HOME is not needed.
  EXPECT_EQ(graph({}, false).status, 0);
}

TEST_F(GraphVerb, ScanWithNothingToScan) {
  const auto r = graph({"--scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 programs, 0 links across \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(graph({"--scan", "--json"}).out, std::string(R"({"version":1,"kind":"scan","trees":[],)") +
                                                 kDomains + R"(,"nodes":[],"edges":[]})" + "\n");
  // A broken descriptor changes nothing and prints nothing.
  t.file("projects/bad/project.toml", "not toml [");
  const auto b = graph({"--scan"});
  EXPECT_EQ(b.out, "0 programs, 0 links across \n");
  EXPECT_EQ(b.err, "");
}

TEST_F(GraphVerb, DefaultRootsComeFromTheFleetAndPolyRepo) {
  t.repo("work/a/x");
  t.file("work/a/x/Cargo.toml", "[dependencies]\ny = { path = \"../y\" }\n");
  t.repo("work/a/y");
  t.file("work/a/y/Cargo.toml", "");
  t.repo("work/poly-repo/lib");
  t.file("work/poly-repo/lib/go.mod", "module lib\n");
  t.repo("work/poly-repo/inner/p");
  t.file("work/poly-repo/inner/p/package.json", R"({"dependencies":{"lib":"file:../../lib"}})");
  declare("x", "xproj", "driver", R"("~/work/a/x")");
  declare("y", "yproj", "product", R"("~/work/a/y")");
  declare("p", "pproj", "ops", R"("~/work/poly-repo/inner/p")");

  const auto r = graph({"--scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "4 programs, 2 links across ~/work/a, ~/work/poly-repo\n"
            "    1 \xE2\x86\x90 ~/work/a/y\n"
            "    1 \xE2\x86\x90 ~/work/poly-repo/lib\n");
  const auto j = graph({"--scan", "--json"});
  EXPECT_EQ(
      j.out,
      std::string(R"({"version":1,"kind":"scan","trees":["~/work/a","~/work/poly-repo"],)") + kDomains +
          R"(,"nodes":[)"
          R"({"id":"~/work/a/x","name":"x","family":"x","langs":["rust"],"bins":[],"degree":1,"declared":"xproj","domain":"driver"},)"
          R"({"id":"~/work/a/y","name":"y","family":"y","langs":["rust"],"bins":[],"degree":1,"declared":"yproj","domain":"product"},)"
          R"({"id":"~/work/poly-repo/inner/p","name":"p","family":"inner","langs":["node"],"bins":[],"degree":1,"declared":"pproj","domain":"ops"},)"
          R"({"id":"~/work/poly-repo/lib","name":"lib","family":"lib","langs":["go"],"bins":[],"degree":1,"declared":null,"domain":null}],)"
          R"("edges":[{"from":"~/work/a/x","to":"~/work/a/y","kind":"cargo-path"},)"
          R"({"from":"~/work/poly-repo/inner/p","to":"~/work/poly-repo/lib","kind":"npm-file"}]})"
          "\n");
}

TEST_F(GraphVerb, ExplicitRootsInOrderRepeatedAndMissing) {
  t.repo("w/a");
  t.file("w/a/package.json", R"({"dependencies":{"b":"file:../b"}})");
  t.repo("w/b");
  t.link(".local/bin/bee", t / "w/b");
  // Explicit roots replace the defaults.
  t.repo("work/poly-repo/skipped");
  t.file("work/poly-repo/skipped/go.mod", "module s\n");

  const auto once = graph({"--scan", "--json", "--root", "~/w"});
  const auto twice =
      graph({"--scan", "--root", "~/w/", "--json", "--root", "~/missing/../w", "--root", "~/nope"});
  ASSERT_EQ(once.status, 0);
  ASSERT_EQ(twice.status, 0);
  const auto j1 = util::Json::parse(once.out);
  const auto j2 = util::Json::parse(twice.out);
  EXPECT_EQ(util::dump(j1["trees"]), R"(["~/w"])");
  EXPECT_EQ(util::dump(j2["trees"]), R"(["~/w","~/w","~/nope"])");
  EXPECT_EQ(j1["nodes"], j2["nodes"]);
  EXPECT_EQ(j1["edges"], j2["edges"]);
  EXPECT_EQ(util::dump(j1["nodes"][1]["bins"]), R"(["bee"])");
  EXPECT_EQ(util::dump(j1["edges"]), R"([{"from":"~/w/a","to":"~/w/b","kind":"npm-file"}])");
}

// The real manifests, each directory its own program (no repositories).
TEST_F(GraphVerb, RealManifestsAsLooseDirectories) {
  const auto manifests = testing_support::corpus_path("manifests");
  if (!manifests) GTEST_SKIP() << testing_support::kNoCorpus;
  fs::copy(*manifests, t / "w", fs::copy_options::recursive);
  const auto r = graph({"--scan", "--json", "--root", "~/w"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ice = "~/w/Dimillian__IceCubesApp/Packages/";
  const std::string xp = "~/w/tuist__XcodeProj/Fixtures/iOS/";
  EXPECT_THAT(edges(r),
              IsSupersetOf(std::vector<std::string>{
                  ice + "Timeline -> " + ice + "Models swiftpm-path",
                  ice + "Timeline -> " + ice + "StatusKit swiftpm-path",
                  "~/w/BurntSushi__ripgrep/crates/grep -> ~/w/BurntSushi__ripgrep/crates/printer cargo-path",
                  "~/w/BurntSushi__ripgrep/crates/grep -> ~/w/BurntSushi__ripgrep/crates/cli cargo-path",
                  "~/w/tauri-apps__tauri -> ~/w/tauri-apps__tauri/crates/tauri cargo-path",
                  "~/w/etcd-io__etcd/pkg -> ~/w/etcd-io__etcd/client/pkg go-replace",
                  "~/w/ghostty-org__ghostty -> ~/w/ghostty-org__ghostty/pkg/harfbuzz zig-path",
                  // The package's own file list matches the ".path" anchor too.
                  "~/w/zig-gamedev__zig-gamedev -> ~/w/zig-gamedev__zig-gamedev/build.zig zig-path",
                  xp + "ProjectWithXCLocalSwiftPackageReference.xcodeproj -> " + xp +
                      "MyLocalPackage xcode-local-pkg",
                  xp +
                      "ProjectWithRelativeXCLocalSwiftPackageReference/"
                      "ProjectWithRelativeXCLocalSwiftPackageReference.xcodeproj -> " +
                      xp + "MyLocalPackage xcode-local-pkg",
                  "~/w/vitejs__vite/playground/nested-deps -> "
                  "~/w/vitejs__vite/playground/nested-deps/test-package-a npm-file",
              }));
  // The etcd root replaces only inside a block, which is not read.
  for (const auto& e : edges(r)) EXPECT_FALSE(e.starts_with("~/w/etcd-io__etcd -> ")) << e;
}

// The real manifests as repositories named like their upstreams: parts of one
// repository are one program, and package URLs find their repositories.
TEST_F(GraphVerb, RealManifestsAsRepositories) {
  const auto manifests = testing_support::corpus_path("manifests");
  if (!manifests) GTEST_SKIP() << testing_support::kNoCorpus;
  for (const auto& entry : fs::directory_iterator(*manifests)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    const fs::path dest = t.repo("w/" + name.substr(name.find("__") + 2));
    fs::copy(entry.path(), dest, fs::copy_options::recursive);
  }
  const auto r = graph({"--scan", "--json", "--root", "~/w"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = util::Json::parse(r.out);
  std::size_t with_manifests = 0;
  for (const auto& n : j["nodes"]) {
    if (!n["langs"].empty()) ++with_manifests;
    if (n["id"] == "~/w/tauri") {
      EXPECT_EQ(util::dump(n["langs"]), R"(["rust","swift"])");
    }
  }
  EXPECT_EQ(with_manifests, 14u);
  const auto found = edges(r);
  EXPECT_THAT(found, IsSupersetOf(std::vector<std::string>{
                         "~/w/XcodeGen -> ~/w/XcodeProj swiftpm-git",
                         "~/w/sourcekit-lsp -> ~/w/swift-format swiftpm-git",
                         // Sibling checkouts named by path: targets without manifests.
                         "~/w/swift-format -> ~/w/swift-syntax swiftpm-path",
                     }));
  // Path dependencies between parts of one repository leave no edge.
  for (const auto& e : found) {
    for (const char* repo :
         {"~/w/IceCubesApp ", "~/w/ghostty ", "~/w/tauri ", "~/w/ripgrep ", "~/w/rust-analyzer "}) {
      EXPECT_FALSE(e.starts_with(repo)) << e;
    }
  }
}

}  // namespace
