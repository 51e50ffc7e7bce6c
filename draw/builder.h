#pragma once
// Builds a diagram by name: each group and each node is added once, later
// additions under the same name give back the first one's index.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "draw/diagram.h"

namespace draw {

class Builder {
 public:
  explicit Builder(std::string title) { d_.title = std::move(title); }

  // A group without a colour of its own takes the palette's next one.
  std::size_t group(const std::string& name, const std::string& colour) {
    const auto [it, added] = groups_.try_emplace(name, d_.groups.size());
    if (added) d_.groups.push_back({name, colour.empty() ? palette_colour(d_.groups.size()) : colour});
    return it->second;
  }

  // The node's index; an existing node keeps its first group and details.
  std::size_t node(const std::string& id, const std::string& label, std::size_t group,
                   std::vector<std::pair<std::string, std::string>> details = {}) {
    const auto [it, added] = nodes_.try_emplace(id, d_.nodes.size());
    if (added) d_.nodes.push_back({.id = id, .label = label, .group = group, .details = std::move(details)});
    return it->second;
  }

  const std::map<std::string, std::size_t>& nodes() const { return nodes_; }
  Diagram& diagram() { return d_; }

 private:
  Diagram d_;
  std::map<std::string, std::size_t> groups_;
  std::map<std::string, std::size_t> nodes_;
};

}  // namespace draw
