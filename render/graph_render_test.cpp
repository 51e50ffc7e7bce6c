/*
 * Compares the dumped JSON and the text reports of `graph_render` with exact expected strings.
 * `with_edges` builds a Graph from (from, to, kind) triples. Curated maps come from `parse_mine`
 * applied to note text. The tests pin member order, degree and incoming counts, the cut to eight
 * targets with ties kept in id order, counts wider than their field, and the output when the
 * estate note is missing or empty.
 */
#include "render/graph_render.h"

#include <gtest/gtest.h>

#include "util/json.h"

namespace render {
namespace {

using graph::Edge;
using graph::Graph;
using graph::MineMap;
using graph::Node;
using graph::parse_mine;

// Each kind is matched against the three known kinds, and an unknown kind falls back to the first.
// `k` points into the static array, so the string_view stored in each Edge stays valid after the
// call.
Graph with_edges(std::vector<std::string> trees, const std::vector<std::array<std::string, 3>>& edges) {
  static const std::string_view kinds[] = {"cargo-path", "npm-file", "go-replace"};
  Graph g;
  g.trees = std::move(trees);
  for (const auto& [from, to, kind] : edges) {
    std::string_view k = kinds[0];
    for (auto candidate : kinds) {
      if (candidate == kind) k = candidate;
    }
    g.edges.insert(Edge{from, to, k});
    // `try_emplace` creates a node only for a new id, and either way its id is set, so both ends
    // of every edge exist as nodes.
    for (const auto& id : {from, to}) g.nodes.try_emplace(id).first->second.id = id;
  }
  return g;
}

// There are two cli→lib edges, and they differ only in kind. Both are kept, and both count toward
// lib's degree of 3. The "lonely" node has no edges and gets degree 0. In the expected text, nodes
// and edges appear in id order.
TEST(ScanJson, FullObjectInItsOrder) {
  Graph g = with_edges({"~/w", "/srv"}, {{"~/w/app/cli", "/srv/lib", "npm-file"},
                                         {"~/w/app/cli", "/srv/lib", "cargo-path"},
                                         {"/srv/lib", "~/w/core", "go-replace"}});
  Node& cli = g.nodes.at("~/w/app/cli");
  cli.langs = {"rust", "node"};
  cli.bins = {"zz", "app"};
  cli.declared.emplace("app", "product");
  g.nodes.try_emplace("~/w/lonely").first->second.id = "~/w/lonely";

  EXPECT_EQ(
      util::dump(scan_to_json(g)),
      R"({"version":1,"kind":"scan","trees":["~/w","/srv"],"domains":[)"
      R"({"key":"fleet-infra","hex":"#3b82f6"},{"key":"driver","hex":"#f97316"},)"
      R"({"key":"channel","hex":"#06b6d4"},{"key":"gen-suite","hex":"#d946ef"},)"
      R"({"key":"product","hex":"#22c55e"},{"key":"research","hex":"#8b5cf6"},)"
      R"({"key":"website","hex":"#14b8a6"},{"key":"ops","hex":"#9ca3af"}],"nodes":[)"
      R"({"id":"/srv/lib","name":"lib","family":"lib","langs":[],"bins":[],"degree":3,"declared":null,"domain":null},)"
      R"({"id":"~/w/app/cli","name":"cli","family":"app","langs":["node","rust"],"bins":["app","zz"],"degree":2,)"
      R"("declared":"app","domain":"product"},)"
      R"({"id":"~/w/core","name":"core","family":"core","langs":[],"bins":[],"degree":1,"declared":null,"domain":null},)"
      R"({"id":"~/w/lonely","name":"lonely","family":"lonely","langs":[],"bins":[],"degree":0,"declared":null,"domain":null}],)"
      R"("edges":[{"from":"/srv/lib","to":"~/w/core","kind":"go-replace"},)"
      R"({"from":"~/w/app/cli","to":"/srv/lib","kind":"cargo-path"},)"
      R"({"from":"~/w/app/cli","to":"/srv/lib","kind":"npm-file"}]})");
}

// An empty graph gives the header only, with zero counts and an empty list of trees.
TEST(ScanText, EmptyGraph) { EXPECT_EQ(scan_to_text(Graph{}), "0 programs, 0 links across \n"); }

TEST(ScanText, MostDependedUponFirstTiesByIdTopEight) {
  std::vector<std::array<std::string, 3>> edges;
  // "t01".."t12" each get one incoming edge; "hub" gets three, "mid" two.
  for (int i = 1; i <= 12; ++i) {
    // Zero-padding keeps id order the same as numeric order. After "hub" and "mid", only t01 to
    // t06 fit in the eight slots.
    edges.push_back({"src", (i < 10 ? "t0" : "t") + std::to_string(i), "npm-file"});
  }
  for (const char* from : {"a", "b", "c"}) edges.push_back({from, "hub", "npm-file"});
  edges.push_back({"a", "mid", "npm-file"});
  // A second a→mid edge with another kind is a separate link, which gives "mid" its count of 2. In
  // total there are 18 programs (12 targets, hub, mid, src, a, b, c) and 17 links (12 + 3 + 2).
  edges.push_back({"a", "mid", "cargo-path"});
  const Graph g = with_edges({"~/w", "~/x"}, edges);

  EXPECT_EQ(scan_to_text(g),
            "18 programs, 17 links across ~/w, ~/x\n"
            "    3 \xE2\x86\x90 hub\n"
            "    2 \xE2\x86\x90 mid\n"
            "    1 \xE2\x86\x90 t01\n"
            "    1 \xE2\x86\x90 t02\n"
            "    1 \xE2\x86\x90 t03\n"
            "    1 \xE2\x86\x90 t04\n"
            "    1 \xE2\x86\x90 t05\n"
            "    1 \xE2\x86\x90 t06\n");
}

// Here 1234 sources all link to "core", so its count is wider than the three-column field.
TEST(ScanText, WideCountsAreWrittenInFull) {
  std::vector<std::array<std::string, 3>> edges;
  for (int i = 0; i < 1234; ++i) edges.push_back({"p" + std::to_string(i), "core", "npm-file"});
  const std::string text = scan_to_text(with_edges({}, edges));
  EXPECT_NE(text.find("\n  1234 \xE2\x86\x90 core\n"), std::string::npos) << text;
}

constexpr const char* kPath = "concept/estate-map.md";

// Parses the note text and dumps the curated JSON for the fixed note path.
std::string json_of(std::string_view text, bool exists = true) {
  return util::dump(mine_to_json(parse_mine(text), exists, kPath));
}

// The map has content, but with `exists` false the text is only the hint. The JSON for an empty
// map keeps all keys, with empty arrays.
TEST(MineText, MissingNoteGivesTheHintWhateverTheMap) {
  const MineMap map = parse_mine("## A\n- x\n");
  EXPECT_EQ(mine_to_text(map, false, kPath),
            "no estate map yet \xE2\x80\x94 write concept/estate-map.md (## group / - member / ## links / - "
            "A -> B),\n"
            "or see the machine layer with `vorna quelm graph --scan`\n");
  EXPECT_EQ(
      json_of("", false),
      R"({"version":1,"kind":"curated","exists":false,"note":"concept/estate-map.md","groups":[],"nodes":[],"edges":[]})");
}

// An existing but empty note gives the header with zero counts and no group lines.
TEST(MineText, EmptyNoteGivesOnlyTheHeader) {
  EXPECT_EQ(mine_to_text(parse_mine(""), true, kPath),
            "0 programs in 0 groups, 0 links \xE2\x80\x94 concept/estate-map.md\n");
}

// "# Estate" is not a group heading, so the "- api" line after it goes to the group named "". The
// "## Links" lines become links, each with an optional ": label". The text after "\xE2\x80\x94"
// becomes a member's note. A group without members prints as "Empty: ".
TEST(MineText, HeaderCountsAndGroupLines) {
  const std::string note =
      "# Estate\n"
      "- api\n"
      "## Core\n"
      "- db \xE2\x80\x94 the store\n"
      "- api\n"
      "## Empty\n"
      "## Links\n"
      "- api -> db : reads\n"
      "- web -> api\n";
  EXPECT_EQ(mine_to_text(parse_mine(note), true, kPath),
            "3 programs in 3 groups, 2 links \xE2\x80\x94 concept/estate-map.md\n"
            "  (ungrouped): api\n"
            "  Core: db, api\n"
            "  Empty: \n");
  // "api" is listed twice but emitted once, with its first group; "web"
  // appears only in a link.
  EXPECT_EQ(json_of(note),
            R"({"version":1,"kind":"curated","exists":true,"note":"concept/estate-map.md",)"
            R"("groups":[{"name":""},{"name":"Core"},{"name":"Empty"}],)"
            R"("nodes":[{"id":"api","name":"api","group":"","note":null},)"
            R"({"id":"db","name":"db","group":"Core","note":"the store"},)"
            R"({"id":"web","name":"web","group":"","note":null}],)"
            R"("edges":[{"from":"api","to":"db","label":"reads"},{"from":"web","to":"api","label":null}]})");
}

}  // namespace
}  // namespace render
