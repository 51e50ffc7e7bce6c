/*
 * Holds the shared parts of the manifest readers: an order-keeping duplicate filter, the table
 * from manifest file names to language labels, and the dispatch from a file name to its
 * path-dependency reader. All name matches are exact and case-sensitive.
 */
#include "core/manifests.h"

#include <array>
#include <utility>

namespace core {

void UniqueValues::add(std::string value) {
  // insert reports true only for a value not yet seen, so the first occurrence keeps its place.
  // The set receives a copy before the original is moved into the list.
  if (seen_.insert(value).second) list_.push_back(std::move(value));
}

std::optional<std::string_view> manifest_language(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kLabels{{
      {"Cargo.toml", "rust"},
      {"package.json", "node"},
      {"Package.swift", "swift"},
      {"go.mod", "go"},
      {"build.zig.zon", "zig"},
      {"project.pbxproj", "swift"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == file_name) return label;
  }
  return std::nullopt;
}

DepList manifest_path_deps(std::string_view file_name, std::string_view text) {
  if (file_name == "package.json") return npm_path_deps(text);
  if (file_name == "Cargo.toml") return cargo_path_deps(text);
  if (file_name == "Package.swift") return swift_path_deps(text);
  // Other manifest kinds, including go.mod, build.zig.zon and project.pbxproj, have a language
  // label but no path reader here, so they give an empty list.
  return {};
}

}  // namespace core
