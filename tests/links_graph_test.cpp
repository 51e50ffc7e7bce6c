// `links --graph`: the vault's notes and their links drawn as DOT, Mermaid,
// SVG and a page, or printed as one line of JSON.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <regex>

#include "testing/browser.h"
#include "testing/program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class LinksGraph : public testing_support::VaultTest {
 protected:
  ProgramResult links(std::vector<std::string> args) {
    args.insert(args.begin(), "links");
    return run_in_vault(std::move(args));
  }
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  // Two raw notes linking each other (Beta twice, once aliased), a self-link,
  // one dangling target spelled two ways, a concept note with a dangling
  // link of its own, and two notes without links.
  void SetUp() override {
    write(
        "Raw/alpha.md",
        "---\ntitle: Alpha\ntags: [ml, Research]\n---\n\n[[Beta]] and [[beta|the B]] and [[Missing One]] and "
        "[[Alpha]].\n");
    write("Raw/beta.md", "---\ntags: ml\n---\n\n# Beta\n\nback to [[alpha#Intro|A]], [[Missing-one]].\n");
    write("Wiki/Concepts/gamma.md", "---\ntitle: Gamma\n---\n\nsee [[Ghost]]\n");
    write("Wiki/Concepts/delta.md", "---\ntitle: Delta\n---\n\nno links\n");
    write("Raw/lonely.md", "# Lonely\n\nno links\n");
    ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
  }
};

TEST_F(LinksGraph, DotHasNotesByFolderResolvedLinksOnceAndDanglingTargetsApart) {
  const auto r = links({"--graph"});  // DOT without --format
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, links({"--graph", "--format", "dot"}).out);
  EXPECT_TRUE(r.out.starts_with("digraph \"notes\" {")) << r.out;
  // Five notes and two dangling targets ("Missing One" and "Missing-one"
  // are one target).
  EXPECT_EQ(count(r.out, "[id="), 7u);
  EXPECT_NE(r.out.find("label=\"raw\""), std::string::npos);
  EXPECT_NE(r.out.find("label=\"concept\""), std::string::npos);
  EXPECT_NE(r.out.find("tags: ml, Research"), std::string::npos);
  // alpha -> beta (two links), beta -> alpha, both -> Missing One, gamma ->
  // Ghost; the self-link is left out.
  EXPECT_EQ(count(r.out, " -> "), 5u);
  const auto apart = r.out.find("subgraph cluster_apart");
  ASSERT_NE(apart, std::string::npos);
  const std::string tail = r.out.substr(apart, r.out.find("  }\n", apart) - apart);
  EXPECT_EQ(count(tail, "style=\"dashed,rounded\""), 2u) << tail;
  EXPECT_NE(tail.find("label=\"Missing One\""), std::string::npos) << tail;
  EXPECT_NE(tail.find("label=\"Ghost\""), std::string::npos) << tail;
  EXPECT_EQ(tail.find("label=\"Alpha\""), std::string::npos) << tail;
}

TEST_F(LinksGraph, SvgMermaidAndASelfContainedPage) {
  const auto svg = links({"--graph", "--format", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(count(svg.out, "class=\"node\""), 7u);
  EXPECT_EQ(count(svg.out, "class=\"edge\""), 5u);

  const auto mermaid = links({"--graph", "--format", "mermaid"});
  ASSERT_EQ(mermaid.status, 0) << mermaid.err;
  EXPECT_EQ(count(mermaid.out, " -->"), 5u);
  EXPECT_NE(mermaid.out.find(" apart\n"), std::string::npos);

  const auto html = links({"--graph", "--format", "html"});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_TRUE(html.out.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(count(html.out, "class=\"node\""), 7u);
  EXPECT_FALSE(std::regex_search(html.out, std::regex(R"((src|href)\s*=\s*"(https?:)?//)")));
  EXPECT_EQ(html.out.find("<link"), std::string::npos);
  EXPECT_EQ(html.out.find("@import"), std::string::npos);
  // The legend lists the folders drawn and the targets not found.
  for (const char* entry : {"></span>raw</li>", "></span>concept</li>", "></span>not found</li>"}) {
    EXPECT_NE(html.out.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(html.out.find("></span>inbox</li>"), std::string::npos);
}

// The page's scripts run in a real browser and find every drawn note and
// target.
TEST_F(LinksGraph, PageCountsItsNodesInAHeadlessBrowser) {
  const fs::path browser = testing_support::chromium();
  if (browser.empty()) GTEST_SKIP() << "no chromium installed (scripts/setup.sh installs it)";
  const auto html = links({"--graph", "--format", "html"});
  ASSERT_EQ(html.status, 0) << html.err;
  const fs::path page = tmp.path / "notes.html";
  std::ofstream(page) << html.out;
  const auto dom =
      testing_support::browse(browser, tmp.path / "profile", {"--dump-dom", "file://" + page.string()});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("data-nodes=\"7\""), std::string::npos) << dom.out.substr(0, 400);
  EXPECT_NE(dom.out.find(">7 nodes<"), std::string::npos);
}

TEST_F(LinksGraph, FolderKeepsItsNotesAndWhatTheyLinkTo) {
  const auto r = links({"--graph", "--folder", "concept", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"path\":\"Wiki/Concepts/"
            "delta.md\",\"title\":\"Delta\",\"folder\":\"concept\",\"tags\":[]},"
            "{\"path\":\"Wiki/Concepts/gamma.md\",\"title\":\"Gamma\",\"folder\":\"concept\",\"tags\":[]}],"
            "\"links\":[],\"unresolved\":[{\"name\":\"Ghost\",\"count\":1,\"notes\":[\"Wiki/Concepts/"
            "gamma.md\"]}]}\n");
  // A raw note's links to another folder bring that note along.
  write("Raw/epsilon.md", "---\ntitle: Epsilon\n---\n\nsee [[Gamma]]\n");
  ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
  const auto dot = links({"--graph", "--folder", "raw", "--format", "dot"});
  ASSERT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(count(dot.out, "[id="), 6u) << dot.out;  // four raw notes, Gamma, Missing One
  EXPECT_NE(dot.out.find("label=\"Gamma\""), std::string::npos);
  EXPECT_EQ(dot.out.find("label=\"Delta\""), std::string::npos);
  EXPECT_EQ(dot.out.find("label=\"Ghost\""), std::string::npos);
}

// The index holds what this program wrote, redacted; another writer's
// rows are redacted on the way out.
TEST_F(LinksGraph, SecretsInTheIndexAreRedactedInEveryForm) {
  write("Raw/key.md", "---\ntitle: key\n---\n\n[[Alpha]] and [[Nowhere]]\n");
  ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(index.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "UPDATE vault_notes SET title = 'key AKIAZ7QW3ERTY6UIOPAS', tags = 'AKIAZ7QW3ERTY6UIOPAS' "
                   "WHERE path = 'Raw/key.md'; "
                   "UPDATE vault_links SET dst_name = 'AKIAZ7QW3ERTY6UIOPAS' WHERE dst_name = 'Nowhere';",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  for (std::vector<std::string> extra : {std::vector<std::string>{},
                                         {"--json"},
                                         {"--format", "mermaid"},
                                         {"--format", "svg"},
                                         {"--format", "html"}}) {
    extra.insert(extra.begin(), "--graph");
    const auto r = links(extra);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("AKIAZ7QW3ERTY6UIOPAS"), std::string::npos) << extra.back();
    EXPECT_GE(count(r.out, "SECRET:"), 2u) << extra.back();
  }
}

}  // namespace
