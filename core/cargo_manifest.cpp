/*
 * Gathers the local "path" dependencies from a Cargo manifest's TOML text. cargo_path_deps parses
 * the text and gives an empty list when it cannot be parsed. collect_cargo_paths walks the
 * recognised tables (keys ending in "dependencies", then workspace, target, patch and replace)
 * down to depth 3. collect_dep_specs adds each table entry's string "path" to the one shared
 * UniqueValues.
 */
#include "core/cargo_manifest.h"

#include <string_view>

namespace core {

void collect_dep_specs(const toml::table& table, UniqueValues& out) {
  for (const auto& [name, value] : table) {
    const toml::table* dep = value.as_table();
    // Inline specs such as `foo = "1.0"` are strings, not tables, so they carry no path.
    if (dep == nullptr) continue;
    const toml::node* path = dep->get("path");
    if (path == nullptr) continue;
    // A "path" that is not a string is ignored.
    if (const auto* s = path->as_string()) out.add(s->get());
  }
}

namespace {

// Runs `collect_cargo_paths` on each table-valued entry of `table`, and
// collect_dep_specs too when `with_specs` is set.
void collect_nested(const toml::table& table, int depth, bool with_specs, UniqueValues& out) {
  for (const auto& [name, value] : table) {
    const toml::table* sub = value.as_table();
    if (sub == nullptr) continue;
    // For target, each sub-table (e.g. target.'cfg(unix)') is searched one level deeper for its
    // dependency tables; for patch, each registry table's entries are themselves dependency specs.
    collect_cargo_paths(*sub, depth + 1, out);
    if (with_specs) collect_dep_specs(*sub, out);
  }
}

}  // namespace

void collect_cargo_paths(const toml::table& table, int depth, UniqueValues& out) {
  // Example: [workspace.dependencies] is reached at depth 1, and [target.x.dependencies] is read
  // from the target table visited at depth 1.
  if (depth > 3) return;
  for (const auto& [k, value] : table) {
    const toml::table* sub = value.as_table();
    if (sub == nullptr) continue;
    const std::string_view key = k.str();
    // This matches "dependencies", "dev-dependencies" and "build-dependencies" alike.
    if (key.ends_with("dependencies")) {
      collect_dep_specs(*sub, out);
    } else if (key == "workspace") {
      collect_cargo_paths(*sub, depth + 1, out);
    } else if (key == "target") {
      collect_nested(*sub, depth, false, out);
    } else if (key == "patch") {
      collect_nested(*sub, depth, true, out);
    } else if (key == "replace") {
      collect_dep_specs(*sub, out);
    }
  }
}

DepList cargo_path_deps(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error&) {
    // An unparsable manifest yields no dependencies rather than an error.
    return {};
  }
  UniqueValues out;
  collect_cargo_paths(doc, 0, out);
  return std::move(out).take();
}

}  // namespace core
