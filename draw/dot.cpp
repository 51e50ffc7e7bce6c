/*
 * Turns a Diagram into Graphviz DOT text: graph, node and edge defaults, then one cluster per
 * group that has nodes, one dashed cluster for nodes drawn apart, and the edges last. Every node
 * is named and given the id n<index>, so edges, which hold node indices, and the laid-out SVG line
 * up with Diagram::nodes. All user text passes through quoted, and a DotStyle adds attributes,
 * xlabels or osage column packing on top.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "draw/diagram.h"
#include "draw/dot_text.h"

namespace draw {

namespace {

// A DOT double-quoted string: quotes and backslashes escaped, line breaks
// as DOT's own "\n"; other control characters dropped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  return out + '"';
}

std::string tooltip(const Node& n) {
  std::string text = n.label;
  for (const auto& [key, value] : n.details) text += "\n" + key + ": " + value;
  return text;
}

void node_line(std::string& out, const Diagram& d, std::size_t i, const char* indent) {
  const Node& n = d.nodes[i];
  const std::string& colour = d.groups.at(n.group).colour;
  out += indent;
  // Name and id come from the position i, not Node::id, which may hold any text; the page script
  // looks node data up by this same id.
  out += "n" + std::to_string(i) + " [id=" + quoted("n" + std::to_string(i)) + ", label=" + quoted(n.label) +
         ", tooltip=" + quoted(tooltip(n)) + ", color=" + quoted(colour);
  if (n.apart) {
    out += ", style=\"dashed,rounded\", fontcolor=" + quoted(colour);
  } else {
    // Apart nodes swap the default filled style for a dashed outline and coloured text; the others
    // get the group colour with alpha 33 appended (#rrggbbaa), a pale fill.
    out += ", fillcolor=" + quoted(colour + "33");
  }
  out += "];\n";
}

// The columns that lay `members` boxes out about square, for boxes about
// as wide as their labels (7 points a character and a margin) and 36
// points tall.
std::size_t square_columns(const Diagram& d, const std::vector<std::size_t>& members) {
  if (members.empty()) return 1;
  double width = 0;
  for (const std::size_t i : members) width += 16.0 + 7.0 * static_cast<double>(d.nodes[i].label.size());
  const double ratio = width / static_cast<double>(members.size()) / 36.0;
  const double n = static_cast<double>(members.size());
  // Example: 20 labels of 10 characters make boxes 86 points wide, so the ratio is 86/36 ≈ 2.39
  // and ceil(sqrt(20/2.39)) = 3 columns, which is 258 wide by 7×36 = 252 tall; boxes narrower than
  // tall count as square.
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(n / std::max(ratio, 1.0)))));
}

std::string packing(std::size_t columns) {
  return " packmode=" + quoted("array_" + std::to_string(columns)) + ";";
}

}  // namespace

std::string to_dot(const Diagram& d) { return dot_text(d, {}); }

std::string dot_text(const Diagram& d, const DotStyle& style) {
  std::string out = "digraph " + quoted(d.title) + " {\n";
  out +=
      "  graph [rankdir=LR, fontname=\"Helvetica\", fontsize=12, newrank=true, "
      "labelloc=t, label=" +
      quoted(d.title) + "];\n";
  out += "  node [shape=box, style=\"rounded,filled\", fontname=\"Helvetica\", fontsize=10];\n";
  out += "  edge [color=\"#6b7280\", fontname=\"Helvetica\", fontsize=8, arrowsize=0.6];\n";
  if (!style.graph.empty()) out += "  graph [" + style.graph + "];\n";
  if (!style.edge.empty()) out += "  edge [" + style.edge + "];\n";
  // Nodes of a group sit in a cluster of their own; nodes drawn apart go in
  // one more cluster after the groups.
  std::vector<std::vector<std::size_t>> members(d.groups.size());
  std::vector<std::size_t> apart;
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    (d.nodes[i].apart ? apart : members.at(d.nodes[i].group)).push_back(i);
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    // Groups without members emit no cluster at all.
    if (members[g].empty()) continue;
    out += "  subgraph cluster_" + std::to_string(g) + " {\n";
    out += "    label=" + quoted(d.groups[g].name) + "; color=" + quoted(d.groups[g].colour) +
           "; style=rounded; id=" + quoted("g" + std::to_string(g)) + ";" +
           (style.square_packing ? packing(square_columns(d, members[g])) : "") + "\n";
    for (const std::size_t i : members[g]) node_line(out, d, i, "    ");
    out += "  }\n";
  }
  if (!apart.empty()) {
    out += "  subgraph cluster_apart {\n    label=\"not found\"; style=dashed; color=\"#9ca3af\";" +
           (style.square_packing ? packing(square_columns(d, apart)) : "") + "\n";
    for (const std::size_t i : apart) node_line(out, d, i, "    ");
    out += "  }\n";
  }
  for (const Edge& e : d.edges) {
    out += "  n" + std::to_string(e.from) + " -> n" + std::to_string(e.to);
    if (!e.label.empty()) out += (style.outside_labels ? " [xlabel=" : " [label=") + quoted(e.label) + "]";
    out += ";\n";
  }
  out += "}\n";
  return out;
}

}  // namespace draw
