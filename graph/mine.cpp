#include "graph/mine.h"

#include <set>

#include "util/unicode.h"

namespace graph {

namespace {

constexpr std::string_view kEmDashSep = " \xE2\x80\x94 ";  // " — "
constexpr std::string_view kRightArrow = "\xE2\x86\x92";  // "→"

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<MineLink> parse_link(std::string_view item) {
  std::string_view body = item;
  std::optional<std::string> label;
  if (const auto sep = item.find(" : "); sep != std::string_view::npos) {
    body = util::trim(item.substr(0, sep));
    label = std::string(util::trim(item.substr(sep + 3)));
  }
  const std::string_view arrow = body.find("->") != std::string_view::npos ? "->" : kRightArrow;
  const auto at = body.find(arrow);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view from = util::trim(body.substr(0, at));
  const std::string_view to = util::trim(body.substr(at + arrow.size()));
  if (from.empty() || to.empty()) return std::nullopt;
  return MineLink{std::string(from), std::string(to), std::move(label)};
}

MineNode parse_member(std::string_view item) {
  if (const auto sep = item.find(kEmDashSep); sep != std::string_view::npos) {
    return MineNode{std::string(util::trim(item.substr(0, sep))),
                    std::string(util::trim(item.substr(sep + kEmDashSep.size())))};
  }
  return MineNode{std::string(item), std::nullopt};
}

}  // namespace

MineMap parse_mine(std::string_view text) {
  MineMap map;
  bool in_links = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util::trim(line);

    if (starts_with(line, "## ")) {
      const std::string_view heading = util::trim(line.substr(3));
      if (util::ascii_iequals(heading, "links")) {
        in_links = true;
      } else {
        map.groups.emplace_back(std::string(heading), std::vector<MineNode>{});
        in_links = false;
      }
      continue;
    }
    if (!starts_with(line, "- ")) continue;
    const std::string_view item = util::trim(line.substr(2));
    if (in_links) {
      if (auto link = parse_link(item)) map.links.push_back(std::move(*link));
      continue;
    }
    MineNode node = parse_member(item);
    if (map.groups.empty()) map.groups.emplace_back(std::string(), std::vector<MineNode>{});
    map.groups.back().second.push_back(std::move(node));
  }
  return map;
}

util::Json mine_to_json(const MineMap& map, bool exists, std::string_view note_path) {
  util::Json groups = util::Json::array();
  util::Json nodes = util::Json::array();
  util::Json edges = util::Json::array();
  std::set<std::string, std::less<>> emitted;

  auto opt = [](const std::optional<std::string>& s) { return s ? util::Json(*s) : util::Json(nullptr); };
  auto emit = [&](const std::string& name, const std::string& group, const std::optional<std::string>& note) {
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

std::string mine_to_text(const MineMap& map, bool exists, std::string_view note_path) {
  if (!exists) {
    return "no estate map yet \xE2\x80\x94 write " + std::string(note_path) +
           " (## group / - member / ## links / - A -> B),\n"
           "or see the machine layer with `vorna quelm graph --scan`\n";
  }
  std::size_t members = 0;
  for (const auto& g : map.groups) members += g.second.size();
  std::string out = std::to_string(members) + " programs in " + std::to_string(map.groups.size()) +
                    " groups, " + std::to_string(map.links.size()) + " links \xE2\x80\x94 " +
                    std::string(note_path) + "\n";
  for (const auto& [name, list] : map.groups) {
    out += "  ";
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

}  // namespace graph
