/*
 * Turns the parsed estate map and the scanned program graph into draw::Diagram values through
 * draw::Builder. Groups are set up before nodes are placed in them. Edges are then added as pairs
 * of node indices found by id in `b.nodes()`. At the end the builder's diagram is moved out and
 * returned.
 */
#include "graph/diagram.h"

#include <string>

#include "core/domains.h"
#include "draw/builder.h"

namespace graph {

namespace {

using draw::Builder;

std::string joined(const std::set<std::string>& items) {
  std::string out;
  // Joins in set order with ", " between items: {"go", "c"} becomes "c, go".
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

std::string last_piece(const std::string& id) {
  const auto slash = id.rfind('/');
  return slash == std::string::npos ? id : id.substr(slash + 1);
}

}  // namespace

draw::Diagram mine_diagram(const MineMap& map) {
  Builder b("estate map");
  for (const auto& [name, members] : map.groups) {
    // The implicit group from before the note's first heading has the empty name and is shown as
    // "ungrouped".
    const std::size_t g = b.group(name.empty() ? "ungrouped" : name, "");
    for (const MineNode& m : members) {
      std::vector<std::pair<std::string, std::string>> details;
      if (m.note) details.emplace_back("note", *m.note);
      b.node(m.name, m.name, g, std::move(details));
    }
  }
  for (const MineLink& link : map.links) {
    // A name that appears only in a link becomes a node in the "ungrouped" group when first seen;
    // later links find it in `b.nodes()`.
    const auto endpoint = [&](const std::string& name) {
      const auto it = b.nodes().find(name);
      return it != b.nodes().end() ? it->second : b.node(name, name, b.group("ungrouped", ""));
    };
    const std::size_t from = endpoint(link.from);
    const std::size_t to = endpoint(link.to);
    b.diagram().edges.push_back({from, to, link.label.value_or("")});
  }
  return std::move(b.diagram());
}

draw::Diagram scan_diagram(const Graph& g) {
  std::string trees;
  for (const auto& t : g.trees) trees += (trees.empty() ? "" : ", ") + t;
  Builder b("programs across " + trees);
  // The legend's domains come first, in its order, so their colours are fixed.
  for (const auto& spec : core::legend()) b.group(std::string(spec.key), std::string(spec.hex));
  for (const auto& [id, n] : g.nodes) {
    std::vector<std::pair<std::string, std::string>> details{{"path", id}};
    if (!n.langs.empty()) details.emplace_back("languages", joined(n.langs));
    if (!n.bins.empty()) details.emplace_back("commands", joined(n.bins));
    std::size_t group;
    // A declaration only decides the group when core::spec recognises its domain; otherwise the
    // node is grouped by its family under a fixed colour.
    if (n.declared && core::spec(n.declared->second)) {
      details.emplace_back("project", n.declared->first);
      group = b.group(n.declared->second, "");
    } else {
      const std::string fam = family(id, g.trees);
      details.emplace_back("family", fam);
      group = b.group(fam, "#9ca3af");
    }
    // The label is the last path piece: "~/work/a/x" is drawn as "x", while the full id is kept as
    // the key and in the "path" detail.
    b.node(id, last_piece(id), group, std::move(details));
  }
  for (const Edge& e : g.edges) {
    const auto from = b.nodes().find(e.from);
    const auto to = b.nodes().find(e.to);
    // Edges with an endpoint that is not a node are dropped instead of creating one.
    if (from == b.nodes().end() || to == b.nodes().end()) continue;
    b.diagram().edges.push_back({from->second, to->second, std::string(e.kind)});
  }
  return std::move(b.diagram());
}

}  // namespace graph
