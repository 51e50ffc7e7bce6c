/*
 * Writes the Diagram as a left-to-right Mermaid flowchart. It puts the title in front matter, then
 * a subgraph for each group with nodes and one for apart nodes, then the edges, then a classDef
 * and class line for each used subgraph to colour its nodes. Nodes are named n<index> as in the
 * DOT output, and all text goes through label.
 */
#include <string>

#include "draw/diagram.h"

namespace draw {

namespace {

// Text inside a quoted Mermaid label: its own entity codes stand for the
// characters that would end or reshape the label.
std::string label(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "#quot;";
        break;
      case '<':
        out += "#lt;";
        break;
      case '>':
        out += "#gt;";
        break;
      // Codes start with #, so a literal # must become #35; too, or Mermaid would read what
      // follows it as a code.
      case '#':
        out += "#35;";
        break;
      case '|':
        out += "#124;";
        break;
      case '\n':
        // A newline becomes a space, which keeps each label on one line.
        out += ' ';
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    }
  }
  return out + '"';
}

}  // namespace

std::string to_mermaid(const Diagram& d) {
  std::string out = "---\ntitle: " + label(d.title) + "\n---\nflowchart LR\n";
  std::vector<std::vector<std::size_t>> members(d.groups.size());
  std::vector<std::size_t> apart;
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    (d.nodes[i].apart ? apart : members.at(d.nodes[i].group)).push_back(i);
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    if (members[g].empty()) continue;
    out += "  subgraph g" + std::to_string(g) + " [" + label(d.groups[g].name) + "]\n";
    for (const std::size_t i : members[g])
      out += "    n" + std::to_string(i) + "[" + label(d.nodes[i].label) + "]\n";
    out += "  end\n";
  }
  if (!apart.empty()) {
    out += "  subgraph apart [\"not found\"]\n";
    for (const std::size_t i : apart)
      out += "    n" + std::to_string(i) + "[" + label(d.nodes[i].label) + "]\n";
    out += "  end\n";
  }
  for (const Edge& e : d.edges) {
    out += "  n" + std::to_string(e.from) + " -->";
    if (!e.label.empty()) out += "|" + label(e.label) + "|";
    out += " n" + std::to_string(e.to) + "\n";
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    if (members[g].empty()) continue;
    // Appending 33 to the #rrggbb colour gives a pale #rrggbbaa fill, as the DOT output does.
    out += "  classDef c" + std::to_string(g) + " fill:" + d.groups[g].colour +
           "33,stroke:" + d.groups[g].colour + "\n";
    out += "  class ";
    for (std::size_t k = 0; k < members[g].size(); ++k)
      out += (k ? "," : "") + ("n" + std::to_string(members[g][k]));
    out += " c" + std::to_string(g) + "\n";
  }
  if (!apart.empty()) {
    out += "  classDef apart stroke-dasharray:4 3,fill:#ffffff,stroke:#9ca3af\n  class ";
    for (std::size_t k = 0; k < apart.size(); ++k) out += (k ? "," : "") + ("n" + std::to_string(apart[k]));
    out += " apart\n";
  }
  return out;
}

}  // namespace draw
