/*
 * Turns a scanned Graph into one of two reports. The JSON document holds the trees, the domain
 * legend, the nodes with their degree and declared domain, and the edges. The text report is a
 * header followed by the most depended-upon programs. Both count edges per node in a map keyed by
 * id before writing anything.
 */
#include "graph/render.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "core/domains.h"

namespace graph {

namespace {

// At most this many programs are listed in the text report.
constexpr std::size_t kTopTargets = 8;

util::Json string_array(const std::set<std::string>& items) {
  util::Json a = util::Json::array();
  for (const auto& s : items) a.push_back(s);
  return a;
}

// Example: "a/b/c" gives "c"; an id with no slash is returned whole.
std::string last_piece(const std::string& id) {
  const auto slash = id.rfind('/');
  return slash == std::string::npos ? id : id.substr(slash + 1);
}

}  // namespace

util::Json to_json(const Graph& g) {
  util::Json trees = util::Json::array();
  for (const auto& t : g.trees) trees.push_back(t);

  util::Json domains = util::Json::array();
  for (const auto& d : core::legend()) {
    util::Json o = util::Json::object();
    o["key"] = std::string(d.key);
    o["hex"] = std::string(d.hex);
    domains.push_back(std::move(o));
  }

  // Each edge adds one to both of its ends, so a self-edge counts twice for its node.
  std::map<std::string_view, std::size_t> degree;
  for (const auto& e : g.edges) {
    ++degree[e.from];
    ++degree[e.to];
  }

  util::Json nodes = util::Json::array();
  for (const auto& [id, n] : g.nodes) {
    util::Json o = util::Json::object();
    o["id"] = id;
    o["name"] = last_piece(id);
    o["family"] = family(id, g.trees);
    o["langs"] = string_array(n.langs);
    o["bins"] = string_array(n.bins);
    const auto d = degree.find(id);
    // A node on no edge has degree 0.
    o["degree"] = d == degree.end() ? 0 : d->second;
    // Without a declaration, both declared and domain are JSON null.
    o["declared"] = n.declared ? util::Json(n.declared->first) : util::Json(nullptr);
    o["domain"] = n.declared ? util::Json(n.declared->second) : util::Json(nullptr);
    nodes.push_back(std::move(o));
  }

  util::Json edges = util::Json::array();
  for (const auto& e : g.edges) {
    util::Json o = util::Json::object();
    o["from"] = e.from;
    o["to"] = e.to;
    o["kind"] = std::string(e.kind);
    edges.push_back(std::move(o));
  }

  util::Json j = util::Json::object();
  j["version"] = 1;
  j["kind"] = "scan";
  j["trees"] = std::move(trees);
  j["domains"] = std::move(domains);
  j["nodes"] = std::move(nodes);
  j["edges"] = std::move(edges);
  return j;
}

std::string to_text(const Graph& g) {
  std::map<std::string_view, std::size_t> incoming;
  // Only targets are counted, so programs that nothing depends on never appear in the ranking.
  for (const auto& e : g.edges) ++incoming[e.to];
  // The map is in id order; a stable sort by count keeps ties in that order.
  std::vector<std::pair<std::string_view, std::size_t>> ranked(incoming.begin(), incoming.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string trees;
  for (std::size_t i = 0; i < g.trees.size(); ++i) {
    if (i) trees += ", ";
    trees += g.trees[i];
  }
  // Example: 3 nodes, 2 edges and trees a and b give "3 programs, 2 links across a, b".
  std::string out = std::to_string(g.nodes.size()) + " programs, " + std::to_string(g.edges.size()) +
                    " links across " + trees + "\n";
  for (std::size_t i = 0; i < ranked.size() && i < kTopTargets; ++i) {
    char count[32];
    // %3zu right-aligns counts of up to three digits, so the arrows line up.
    std::snprintf(count, sizeof count, "%3zu", ranked[i].second);
    out += "  ";
    out += count;
    out += " \xE2\x86\x90 ";  // "←"
    out += ranked[i].first;
    out += '\n';
  }
  return out;
}

}  // namespace graph
