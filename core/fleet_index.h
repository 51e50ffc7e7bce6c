#pragma once
// The fleet index: every project declared by a project.toml under the
// projects root, read fresh on each use.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/descriptor.h"

namespace core {

struct FleetIndex {
  // Sorted by name (byte order); equal names keep their directory order.
  std::vector<Descriptor> projects;
  // (path of the failing project.toml, the error's message), in directory order.
  std::vector<std::pair<std::filesystem::path, std::string>> errors;

  // Never fails: an unlistable root gives an empty index.
  static FleetIndex load_from(const std::filesystem::path& root);
};

// The projects directory (VORNA_PROJECTS_DIR) when given and not empty; else
// home_base/projects; else HOME/Projects; else the failure "HOME unset".
[[nodiscard]] std::expected<std::filesystem::path, std::string> projects_root(
    const std::optional<std::string>& projects_dir, const std::optional<std::filesystem::path>& home_base,
    const std::optional<std::string>& home);

}  // namespace core
