#pragma once
// A graph to draw: nodes in groups (drawn as clusters and coloured per
// group), directed edges, and a legend. The emitters turn it into DOT,
// Mermaid, SVG or a page to look at.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace draw {

struct Group {
  std::string name;
  std::string colour;  // "#rrggbb"
};

struct Node {
  std::string id;  // unique within the diagram
  std::string label;
  std::size_t group = 0;  // index into Diagram::groups
  // Shown on hover in the page and as the SVG tooltip, one (key, value) a line.
  std::vector<std::pair<std::string, std::string>> details;
  // Drawn apart and dashed: a link target that does not exist, say.
  bool apart = false;
};

struct Edge {
  std::size_t from = 0;  // indices into Diagram::nodes
  std::size_t to = 0;
  std::string label;
};

struct Diagram {
  std::string title;
  std::vector<Group> groups;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
};

enum class Format { Dot, Mermaid, Svg, Html };

// "dot", "mermaid", "svg" or "html".
std::optional<Format> parse_format(std::string_view name);

std::string to_dot(const Diagram& d);
std::string to_mermaid(const Diagram& d);
// Laid out by Graphviz; fails with a one-line reason when its layout
// plugins cannot be loaded.
std::expected<std::string, std::string> to_svg(const Diagram& d);
// One file holding the SVG, its legend, pan and zoom, search and hover
// details; it fetches nothing.
std::expected<std::string, std::string> to_html(const Diagram& d);

std::expected<std::string, std::string> render(const Diagram& d, Format format);

// A colour for the n-th group of a diagram whose groups have none of their own.
std::string palette_colour(std::size_t n);

}  // namespace draw
