#pragma once
// The machine layer: programs found on disk under a list of roots, wired
// by the dependencies their build manifests declare.
#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fleet_index.h"

namespace graph {

namespace fs = std::filesystem;

// One program.
struct Node {
  std::string id;  // the program's directory, home-collapsed
  // (project name, domain) of the first declared project whose roots hold it.
  std::optional<std::pair<std::string, std::string>> declared;
  std::set<std::string> langs;
  std::set<std::string> bins;  // names of the ~/.local/bin links into it
};

// One declared dependency; `kind` is one of the fixed kind labels.
struct Edge {
  std::string from;
  std::string to;
  std::string_view kind;

  friend auto operator<=>(const Edge&, const Edge&) = default;
  friend bool operator==(const Edge&, const Edge&) = default;
};

struct Graph {
  std::vector<std::string> trees;  // the roots, home-collapsed, in order
  std::map<std::string, Node> nodes;
  std::set<Edge> edges;
};

// (manifest path, manifest file name), in walk order.
using ManifestList = std::vector<std::pair<fs::path, std::string>>;
// Normalised directories that hold a ".git" entry.
using RepoSet = std::set<std::string>;

// Walks all roots, reads the manifests found and resolves them into a
// graph. Never fails: whatever cannot be read is left out.
Graph scan(const std::vector<fs::path>& roots, const fs::path& home, const core::FleetIndex& fleet);

// Collects the manifests and repositories under `dir`, which lies `depth`
// levels below its root. Nothing deeper than depth 7 is listed.
void walk(const fs::path& dir, int depth, ManifestList& manifests, RepoSet& repos);

// The grouping name of a node: the top-level directory under the first
// tree that properly contains it, else the id's last piece.
std::string family(std::string_view id, const std::vector<std::string>& trees);

}  // namespace graph
