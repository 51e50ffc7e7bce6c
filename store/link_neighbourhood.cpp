/*
 * Cuts a link graph down to the part around one note. The edges become an undirected adjacency
 * map. A breadth-first walk from the start records each reached note's distance, up to depth.
 * Notes, edges and dangling targets are then filtered through that map, keeping the graph's order.
 */
#include "store/link_neighbourhood.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {

LinkGraph neighbourhood(const LinkGraph& graph, std::string_view path, std::size_t depth) {
  // Each edge is entered both ways, so a backlink is followed like a link.
  std::unordered_map<std::string_view, std::vector<std::string_view>> next;
  for (const NoteEdge& e : graph.edges) {
    next[e.from].push_back(e.to);
    next[e.to].push_back(e.from);
  }
  // Breadth first: each note's distance from the start.
  std::unordered_map<std::string_view, std::size_t> distance;
  bool known = false;
  for (const GraphNote& n : graph.notes) known = known || n.path == path;
  if (!known) return {};
  std::vector<std::string_view> frontier{path};
  distance.emplace(path, 0);
  for (std::size_t d = 1; d <= depth && !frontier.empty(); ++d) {
    std::vector<std::string_view> reached;
    for (const std::string_view from : frontier) {
      for (const std::string_view to : next[from]) {
        // emplace fails for a note already reached at a smaller distance, so each note joins a
        // frontier once.
        if (distance.emplace(to, d).second) reached.push_back(to);
      }
    }
    frontier = std::move(reached);
  }

  LinkGraph out;
  for (const GraphNote& n : graph.notes) {
    if (distance.contains(n.path)) out.notes.push_back(n);
  }
  for (const NoteEdge& e : graph.edges) {
    if (distance.contains(e.from) && distance.contains(e.to)) out.edges.push_back(e);
  }
  for (const DanglingTarget& t : graph.dangling) {
    DanglingTarget kept{t.name, {}};
    for (const std::string& n : t.notes) {
      const auto it = distance.find(n);
      // A dangling target lies one step beyond each note citing it, so only citers nearer than
      // depth keep it. From c at depth 1, ghost keeps c (distance 0) but not b (distance 1); at
      // depth 0 nothing is kept.
      if (it != distance.end() && it->second < depth) kept.notes.push_back(n);
    }
    if (!kept.notes.empty()) out.dangling.push_back(std::move(kept));
  }
  // Most-cited first again, then by name, as dangling_targets orders them.
  std::sort(out.dangling.begin(), out.dangling.end(), [](const DanglingTarget& a, const DanglingTarget& b) {
    if (a.notes.size() != b.notes.size()) return a.notes.size() > b.notes.size();
    return a.name < b.name;
  });
  return out;
}

}  // namespace store
