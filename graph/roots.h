#pragma once
// Which directories the machine-layer scan walks.
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/fleet_index.h"

namespace graph {

// A leading "~/" becomes the home directory joined with the rest; then the
// path is normalised lexically.
std::filesystem::path expand_root(std::string_view value, const std::filesystem::path& home);

// ~/work/poly-repo and the parent of every declared project root, in path
// order, keeping only existing directories and dropping those nested in
// another kept one.
std::vector<std::filesystem::path> default_roots(const std::filesystem::path& home,
                                                 const core::FleetIndex& fleet);

}  // namespace graph
