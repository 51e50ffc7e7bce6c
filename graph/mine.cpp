/*
 * Parses the hand-written estate note one line at a time. A "## " heading opens a new group,
 * unless its text is "links" in any ASCII case, which opens the links section instead. A "- " item
 * becomes a link in that section and a member of the current group anywhere else. Every other line
 * is ignored. Members before any heading go into an implicit group with the empty name.
 */
#include "graph/mine.h"

#include "util/unicode.h"

namespace graph {

namespace {

constexpr std::string_view kEmDashSep = " \xE2\x80\x94 ";  // " — "
constexpr std::string_view kRightArrow = "\xE2\x86\x92";  // "→"

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<MineLink> parse_link(std::string_view item) {
  std::string_view body = item;
  std::optional<std::string> label;
  // The label is split off at the first " : ", so "a -> b : x : y" gives label "x : y". The item
  // is already trimmed, so a trailing " :" never splits.
  if (const auto sep = item.find(" : "); sep != std::string_view::npos) {
    body = util::trim(item.substr(0, sep));
    label = std::string(util::trim(item.substr(sep + 3)));
  }
  // The ASCII "->" wins whenever it is present, so "a → b -> c" links "a → b" to "c".
  const std::string_view arrow = body.find("->") != std::string_view::npos ? "->" : kRightArrow;
  const auto at = body.find(arrow);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view from = util::trim(body.substr(0, at));
  const std::string_view to = util::trim(body.substr(at + arrow.size()));
  if (from.empty() || to.empty()) return std::nullopt;
  return MineLink{std::string(from), std::string(to), std::move(label)};
}

MineNode parse_member(std::string_view item) {
  // Splits at the first spaced separator only: "a — b — c" gives name "a" and note "b — c", and a
  // separator without its spaces is left in the name.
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
    // Dropping a trailing CR makes CRLF notes parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util::trim(line);

    // "##NoSpace" and "### Sub" do not match "## " and are skipped as prose.
    if (starts_with(line, "## ")) {
      const std::string_view heading = util::trim(line.substr(3));
      if (util::ascii_iequals(heading, "links")) {
        in_links = true;
      } else {
        // Each heading adds a new group, so two headings with the same text give two groups.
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
    // A member before any heading opens the implicit unnamed group.
    if (map.groups.empty()) map.groups.emplace_back(std::string(), std::vector<MineNode>{});
    map.groups.back().second.push_back(std::move(node));
  }
  return map;
}

}  // namespace graph
