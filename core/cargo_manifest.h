#pragma once
// The recursive walkers behind cargo_path_deps.
#include <toml++/toml.h>

#include "core/manifests.h"

namespace core {

// Visits the dependency-bearing tables of a Cargo manifest (depth 0 is the
// document; nothing deeper than depth 3 is examined).
void collect_cargo_paths(const toml::table& table, int depth, UniqueValues& out);

// Appends the string "path" of every table-valued entry, in key order.
void collect_dep_specs(const toml::table& table, UniqueValues& out);

}  // namespace core
