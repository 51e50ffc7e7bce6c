// Drawings of a small diagram: hostile labels stay inside their quotes in
// every text form, and Graphviz lays out every node.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "draw/diagram.h"

namespace {

draw::Diagram sample() {
  draw::Diagram d;
  d.title = "map \"one\"";
  d.groups = {{"apps", "#3b82f6"}, {"libs", "#f97316"}};
  d.nodes = {{.id = "a", .label = "web \"app\"\n]; evil [x", .group = 0, .details = {{"path", "~/src/a"}}},
             {.id = "b",
              .label = "core|lib<b>#1",
              .group = 1,
              .details = {{"note", "</script><script>alert(1)</script>"}}},
             {.id = "c", .label = "missing", .group = 0, .apart = true}};
  d.edges = {{0, 1, "npm"}, {0, 2, ""}};
  return d;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(Draw, DotQuotesLabelsAndClustersGroups) {
  const std::string dot = draw::to_dot(sample());
  EXPECT_NE(dot.find(R"(label="web \"app\"\n]; evil [x")"), std::string::npos) << dot;
  EXPECT_EQ(count(dot, "subgraph cluster_"), 3u);  // two groups and the nodes drawn apart
  EXPECT_NE(dot.find("n0 -> n1 [label=\"npm\"];"), std::string::npos);
  EXPECT_NE(dot.find("n0 -> n2;"), std::string::npos);
  EXPECT_EQ(dot.find('\x0a' + std::string("]; evil")), std::string::npos);
}

TEST(Draw, MermaidUsesEntityCodesForSpecialCharacters) {
  const std::string m = draw::to_mermaid(sample());
  EXPECT_NE(m.find("flowchart LR"), std::string::npos);
  EXPECT_NE(m.find(R"(n1["core#124;lib#lt;b#gt;#35;1"])"), std::string::npos) << m;
  EXPECT_NE(m.find(R"(n0["web #quot;app#quot; ]; evil [x"])"), std::string::npos) << m;
  EXPECT_NE(m.find("n0 -->|\"npm\"| n1"), std::string::npos);
  EXPECT_NE(m.find("class n2 apart"), std::string::npos);
}

TEST(Draw, SvgHasEveryNodeAndEdge) {
  const auto svg = draw::to_svg(sample());
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ(count(*svg, "class=\"node\""), 3u);
  EXPECT_EQ(count(*svg, "class=\"edge\""), 2u);
  EXPECT_NE(svg->find("id=\"n0\""), std::string::npos);
}

TEST(Draw, HtmlPageIsSelfContained) {
  const auto page = draw::to_html(sample());
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->find("<script src"), std::string::npos);
  EXPECT_EQ(page->find("<link"), std::string::npos);
  EXPECT_EQ(page->find("@import"), std::string::npos);
  // Only the SVG namespaces name an address.
  const std::regex address(R"((src|href)\s*=\s*"(https?:)?//)");
  EXPECT_FALSE(std::regex_search(*page, address));
  EXPECT_NE(page->find("<li><span class=\"swatch\" style=\"background:#3b82f6\"></span>apps</li>"),
            std::string::npos);
  // Node data cannot close its script element early.
  EXPECT_EQ(count(*page, "</script>"), 2u);
}

// A chain of `n` nodes in three groups, each linked to the next and the one
// after, every link labelled.
draw::Diagram chain(std::size_t n) {
  draw::Diagram d;
  d.title = "chain";
  d.groups = {{"a", "#3b82f6"}, {"b", "#f97316"}, {"c", "#22c55e"}};
  for (std::size_t i = 0; i < n; ++i) {
    d.nodes.push_back({.id = std::to_string(i), .label = "node " + std::to_string(i), .group = i % 3});
    if (i >= 1) d.edges.push_back({i - 1, i, "next"});
    if (i >= 2) d.edges.push_back({i - 2, i, "skip"});
  }
  return d;
}

// Larger graphs take cheaper layouts; each still draws every node, edge,
// edge label and group.
TEST(Draw, EverySizeOfGraphIsDrawnWhole) {
  for (const std::size_t n : {20u, 150u, 600u}) {
    const auto svg = draw::to_svg(chain(n));
    ASSERT_TRUE(svg) << svg.error();
    EXPECT_EQ(count(*svg, "class=\"node\""), n) << n;
    EXPECT_EQ(count(*svg, "class=\"edge\""), 2 * n - 3) << n;
    EXPECT_EQ(count(*svg, "class=\"cluster\""), 3u) << n;
    EXPECT_EQ(count(*svg, ">skip</text>"), n - 2) << n;
  }
}

// A vault-sized drawing opens about as tall as it is wide, not as a strip
// of wide boxes.
TEST(Draw, LargeGraphsAreLaidOutAboutSquare) {
  draw::Diagram d;
  d.title = "notes";
  d.groups = {{"raw", "#3b82f6"}, {"concept", "#f97316"}, {"entity", "#22c55e"}, {"not found", "#9ca3af"}};
  for (std::size_t i = 0; i < 1000; ++i) {
    d.nodes.push_back({.id = std::to_string(i),
                       .label = "A note about topic number " + std::to_string(i),
                       .group = std::size_t{i % 7 < 4   ? 0u
                                            : i % 7 < 6 ? 1u
                                                        : 2u},
                       .apart = i % 50 == 0});
    if (i > 0) d.edges.push_back({i / 2, i, ""});
  }
  const auto svg = draw::to_svg(d);
  ASSERT_TRUE(svg) << svg.error();
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(svg->c_str() + svg->find("<svg width=\""), "<svg width=\"%lfpt\" height=\"%lfpt\"",
                        &width, &height),
            2);
  EXPECT_LT(width / height, 2.0) << width << " x " << height;
  EXPECT_GT(width / height, 0.5) << width << " x " << height;
}

TEST(Draw, FormatNames) {
  EXPECT_EQ(draw::parse_format("svg"), draw::Format::Svg);
  EXPECT_EQ(draw::parse_format("html"), draw::Format::Html);
  EXPECT_FALSE(draw::parse_format("png"));
  EXPECT_FALSE(draw::parse_format("DOT"));
}

}  // namespace
