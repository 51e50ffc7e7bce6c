#pragma once
// Readers of the dependency declarations in build manifests. Each returns
// the values in first-seen order, without duplicates; a manifest that does
// not parse or declares nothing gives an empty list. No reader fails.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace core {

using DepList = std::vector<std::string>;

// A list that keeps the first occurrence of each value, in order.
class UniqueValues {
 public:
  // Appends `value` unless an equal value is already present.
  void add(std::string value);
  const DepList& values() const { return list_; }
  DepList take() && { return std::move(list_); }

 private:
  DepList list_;
  std::unordered_set<std::string> seen_;
};

// The language label of a manifest file name ("Cargo.toml" "rust",
// "package.json" "node", "Package.swift" "swift", "go.mod" "go",
// "build.zig.zon" "zig", "project.pbxproj" "swift"), or none.
std::optional<std::string_view> manifest_language(std::string_view file_name);

// Dispatch on the exact file name: "package.json", "Cargo.toml",
// "Package.swift"; any other name gives an empty list.
DepList manifest_path_deps(std::string_view file_name, std::string_view text);

// package.json: the part after "file:" or "link:" of each dependency in
// dependencies, devDependencies, optionalDependencies, peerDependencies.
DepList npm_path_deps(std::string_view text);

// Cargo.toml: the "path" of every dependency table (plain, dev, build,
// workspace, per-target, patch and replace tables).
DepList cargo_path_deps(std::string_view text);

// Package.swift: the quoted text after "path:" inside each ".package(" call.
DepList swift_path_deps(std::string_view text);

// Package.swift: the quoted text after "url:" following each ".package(".
DepList swift_url_deps(std::string_view text);

// The first quoted value after `key` within 240 bytes after each occurrence
// of `anchor` (the window ends on a character boundary); empty values skipped.
DepList quoted_values(std::string_view text, std::string_view anchor, std::string_view key);

// go.mod: targets of one-line `replace` directives that start with ".".
DepList go_replace_deps(std::string_view text);

// build.zig.zon: the quoted text after "=" following ".path".
DepList zig_path_deps(std::string_view text);

// project.pbxproj: names of local Swift package references.
DepList xcode_local_packages(std::string_view text);

// project.pbxproj: the quoted text after "=" following "repositoryURL".
DepList xcode_git_packages(std::string_view text);

}  // namespace core
