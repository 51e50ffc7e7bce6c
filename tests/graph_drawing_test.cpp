// `graph --format`: the estate map and the machine layer drawn as DOT,
// Mermaid, SVG and a page, and that page opened in a headless browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graph/test_tree.h"
#include "testing/browser.h"
#include "testing/program.h"

namespace {

namespace fs = std::filesystem;
using graph::testing::TempTree;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;

constexpr const char* kMap =
    "## Apps\n- web — the site\n- api\n## Libraries\n- core\n## links\n- web -> api : calls\n- api -> core\n"
    "- web -> ghost\n";

class GraphDrawing : public ::testing::Test {
 protected:
  TempTree t;

  void SetUp() override { t.file("vault/concept/estate-map.md", kMap); }

  ProgramResult graph(std::vector<std::string> args) {
    args.insert(args.begin(), "graph");
    testing_support::ProgramRun r;
    r.args = std::move(args);
    r.env = {{"HOME", t.root().string()},
             {"VORNA_HOME", (t / ".vorna").string()},
             {"VORNA_VAULT", (t / "vault").string()},
             {"VORNA_PROJECTS_DIR", (t / "projects").string()}};
    return run_program(r);
  }
};

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(GraphDrawing, CuratedMapInEveryFormat) {
  const auto dot = graph({"--format", "dot"});
  ASSERT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(dot.err, "");
  EXPECT_TRUE(dot.out.starts_with("digraph \"estate map\" {"));
  EXPECT_NE(dot.out.find("label=\"Apps\""), std::string::npos);
  EXPECT_NE(dot.out.find("label=\"calls\""), std::string::npos);
  EXPECT_EQ(count(dot.out, " -> "), 3u);

  const auto mermaid = graph({"--format", "mermaid"});
  ASSERT_EQ(mermaid.status, 0) << mermaid.err;
  EXPECT_NE(mermaid.out.find("flowchart LR"), std::string::npos);
  EXPECT_EQ(count(mermaid.out, " -->"), 3u);

  // Four programs: three in groups and one named only by a link.
  const auto svg = graph({"--format", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(count(svg.out, "class=\"node\""), 4u);
  EXPECT_EQ(count(svg.out, "class=\"edge\""), 3u);

  const auto html = graph({"--format", "html"});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_TRUE(html.out.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(count(html.out, "class=\"node\""), 4u);
}

TEST_F(GraphDrawing, ScanLayerIsDrawnByDomainAndFamily) {
  t.file("src/app/package.json", R"({"name":"app","dependencies":{"lib":"file:../lib"}})");
  t.file("src/lib/package.json", R"({"name":"lib"})");
  const auto svg = graph({"--scan", "--root", (t / "src").string(), "--format", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(count(svg.out, "class=\"node\""), 2u);
  EXPECT_EQ(count(svg.out, "class=\"edge\""), 1u);
}

TEST_F(GraphDrawing, SecretsInTheMapAreRedacted) {
  t.file("vault/concept/estate-map.md", "## Apps\n- AKIAZ7QW3ERTY6UIOPAS\n");
  for (const char* format : {"dot", "mermaid", "svg", "html"}) {
    const auto r = graph({"--format", format});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("AKIAZ7QW3ERTY6UIOPAS"), std::string::npos) << format;
    EXPECT_NE(r.out.find("SECRET:"), std::string::npos) << format;
  }
}

// The page in a real browser: scripts run and count the drawn nodes, and the
// screenshot is not blank. The screenshot stays in the build tree.
TEST_F(GraphDrawing, PageDrawsInAHeadlessBrowser) {
  const fs::path browser = testing_support::chromium();
  if (browser.empty()) GTEST_SKIP() << "no chromium installed (scripts/setup.sh installs it)";
  const auto html = graph({"--format", "html"});
  ASSERT_EQ(html.status, 0) << html.err;
  const fs::path page = t / "estate.html";
  std::ofstream(page) << html.out;
  const fs::path blank = t / "blank.html";
  std::ofstream(blank) << "<!DOCTYPE html><html><body></body></html>";

  const auto browse = [&](const std::vector<std::string>& args) {
    return testing_support::browse(browser, t / "profile", args);
  };

  const auto dom = browse({"--dump-dom", "file://" + page.string()});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("data-nodes=\"4\""), std::string::npos) << dom.out.substr(0, 400);
  EXPECT_NE(dom.out.find(">4 nodes<"), std::string::npos);

  const fs::path artifacts = fs::path(QUELM_BUILD_DIR) / "artifacts";
  fs::create_directories(artifacts);
  const fs::path shot = artifacts / "estate-map.png";
  const fs::path blank_shot = t / "blank.png";
  fs::remove(shot);
  ASSERT_EQ(browse({"--screenshot=" + shot.string(), "file://" + page.string()}).status, 0);
  ASSERT_EQ(browse({"--screenshot=" + blank_shot.string(), "file://" + blank.string()}).status, 0);
  const std::string png = slurp(shot);
  ASSERT_TRUE(png.starts_with("\x89PNG")) << "no screenshot at " << shot;
  // A drawn page compresses far worse than an empty one of the same size.
  EXPECT_GT(png.size(), 3 * slurp(blank_shot).size());
}

}  // namespace
