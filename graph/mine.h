#pragma once
// The curated estate map: the user's hand-written note of programs, their
// groups and the links between them, parsed from a small line grammar.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace graph {

struct MineNode {
  std::string name;
  std::optional<std::string> note;
};

struct MineLink {
  std::string from;
  std::string to;
  std::optional<std::string> label;
};

struct MineMap {
  // (group name, members) in note order; the implicit group before the
  // first heading has the empty name.
  std::vector<std::pair<std::string, std::vector<MineNode>>> groups;
  std::vector<MineLink> links;
};

// Never fails: lines outside the grammar are skipped.
MineMap parse_mine(std::string_view text);

}  // namespace graph
