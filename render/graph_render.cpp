/*
 * Renders two dependency maps as JSON and as short text reports. The scanned graph yields its
 * trees, the domain legend, nodes with degree and declared domain, and edges. The curated map
 * parsed from a note yields groups, nodes and labelled links. Each JSON object carries `version`
 * and `kind` ("scan" or "curated"). Each text form is a header line followed by either the
 * most-linked targets or each group's members. The functions share no state.
 */
#include "render/graph_render.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "core/domains.h"

namespace render {

namespace {

// How many link targets `scan_to_text` lists under its header.
constexpr std::size_t kTopTargets = 8;

// Iterating a `std::set` yields its items sorted with no duplicates, so {"rust","node"} is written
// as ["node","rust"].
util::Json string_array(const std::set<std::string>& items) {
  util::Json a = util::Json::array();
  for (const auto& s : items) a.push_back(s);
  return a;
}

// Returns the text after the last slash, or the whole id when it has none: "~/w/app/cli" gives
// "cli".
std::string last_piece(const std::string& id) {
  const auto slash = id.rfind('/');
  return slash == std::string::npos ? id : id.substr(slash + 1);
}

}  // namespace

util::Json scan_to_json(const graph::Graph& g) {
  util::Json trees = util::Json::array();
  for (const auto& t : g.trees) trees.push_back(t);

  util::Json domains = util::Json::array();
  // The legend is written in the order `core::legend` gives it, with each entry's key and hex
  // colour.
  for (const auto& d : core::legend()) {
    util::Json o = util::Json::object();
    o["key"] = std::string(d.key);
    o["hex"] = std::string(d.hex);
    domains.push_back(std::move(o));
  }

  // Each edge adds one to both of its ends, so parallel edges of different kinds each count. Two
  // edges from cli to lib plus one from lib to core give lib a degree of 3. A node that is in no
  // edge is absent from the map and gets 0.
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
    o["family"] = graph::family(id, g.trees);
    o["langs"] = string_array(n.langs);
    o["bins"] = string_array(n.bins);
    const auto d = degree.find(id);
    o["degree"] = d == degree.end() ? 0 : d->second;
    // When set, `declared` holds the declared name in `first` and its domain in `second`; both
    // members are null when it is absent.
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

std::string scan_to_text(const graph::Graph& g) {
  std::map<std::string_view, std::size_t> incoming;
  // Only targets are counted, so a program that is never linked to is not ranked at all.
  for (const auto& e : g.edges) ++incoming[e.to];
  // The map is in id order; a stable sort by count keeps ties in that order.
  std::vector<std::pair<std::string_view, std::size_t>> ranked(incoming.begin(), incoming.end());
  // The sort is descending by count. With ties kept in id order, "hub" (3) comes before "mid" (2),
  // and then "t01", "t02" and so on follow.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string trees;
  for (std::size_t i = 0; i < g.trees.size(); ++i) {
    if (i) trees += ", ";
    trees += g.trees[i];
  }
  // When there are no trees the joined string is empty, and the header ends in "across ".
  std::string out = std::to_string(g.nodes.size()) + " programs, " + std::to_string(g.edges.size()) +
                    " links across " + trees + "\n";
  for (std::size_t i = 0; i < ranked.size() && i < kTopTargets; ++i) {
    char count[32];
    // `%3zu` pads a count to three columns but never truncates it, so 1234 is written in full.
    std::snprintf(count, sizeof count, "%3zu", ranked[i].second);
    out += "  ";
    out += count;
    out += " \xE2\x86\x90 ";  // "←"
    out += ranked[i].first;
    out += '\n';
  }
  return out;
}

// Each group is added first and its members become nodes carrying that group's name. Link
// endpoints come next, so a name that appears only in links becomes a node with group "" and a
// null note.
util::Json mine_to_json(const graph::MineMap& map, bool exists, std::string_view note_path) {
  util::Json groups = util::Json::array();
  util::Json nodes = util::Json::array();
  util::Json edges = util::Json::array();
  std::set<std::string, std::less<>> emitted;

  auto opt = [](const std::optional<std::string>& s) { return s ? util::Json(*s) : util::Json(nullptr); };
  auto emit = [&](const std::string& name, const std::string& group, const std::optional<std::string>& note) {
    // `insert` reports false for a name already emitted, so each name yields exactly one node,
    // keeping the group of its first appearance.
    if (!emitted.insert(name).second) return;
    util::Json n = util::Json::object();
    n["id"] = name;
    n["name"] = name;
    n["group"] = group;
    n["note"] = opt(note);
    nodes.push_back(std::move(n));
  };

  for (const auto& [name, members] : map.groups) {
    util::Json g = util::Json::object();
    g["name"] = name;
    groups.push_back(std::move(g));
    for (const auto& m : members) emit(m.name, name, m.note);
  }
  for (const auto& l : map.links) {
    emit(l.from, "", std::nullopt);
    emit(l.to, "", std::nullopt);
    util::Json e = util::Json::object();
    e["from"] = l.from;
    e["to"] = l.to;
    e["label"] = opt(l.label);
    edges.push_back(std::move(e));
  }

  util::Json j = util::Json::object();
  j["version"] = 1;
  j["kind"] = "curated";
  j["exists"] = exists;
  j["note"] = std::string(note_path);
  j["groups"] = std::move(groups);
  j["nodes"] = std::move(nodes);
  j["edges"] = std::move(edges);
  return j;
}

std::string mine_to_text(const graph::MineMap& map, bool exists, std::string_view note_path) {
  // A missing note gives only the hint, whatever the map holds.
  if (!exists) {
    return "no estate map yet \xE2\x80\x94 write " + std::string(note_path) +
           " (## group / - member / ## links / - A -> B),\n"
           "or see the machine layer with `vorna quelm graph --scan`\n";
  }
  std::size_t members = 0;
  // Members are counted per group list, repeats included: "api", listed under two groups, counts
  // twice.
  for (const auto& g : map.groups) members += g.second.size();
  std::string out = std::to_string(members) + " programs in " + std::to_string(map.groups.size()) +
                    " groups, " + std::to_string(map.links.size()) + " links \xE2\x80\x94 " +
                    std::string(note_path) + "\n";
  for (const auto& [name, list] : map.groups) {
    out += "  ";
    // The group named "" holds members listed before any group heading and is shown as
    // "(ungrouped)".
    out += name.empty() ? std::string("(ungrouped)") : name;
    out += ": ";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ", ";
      out += list[i].name;
    }
    out += '\n';
  }
  return out;
}

}  // namespace render
