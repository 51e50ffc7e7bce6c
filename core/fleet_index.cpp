/*
 * Finds the projects root and builds the fleet index from it. projects_root takes the first usable
 * source in a fixed order and fails only when none is set. load_from lists the root's
 * subdirectories, visits them in file-name order and skips the one named research, then loads each
 * project.toml. Failures go to errors with their path, and directories without a descriptor add
 * nothing. The projects are finally stable-sorted by name, so equal names keep directory order.
 */
#include "core/fleet_index.h"

#include <algorithm>
#include <system_error>

#include "util/fs.h"
#include "util/walk.h"

namespace core {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> projects_root(const std::optional<std::string>& projects_dir,
                                                   const std::optional<fs::path>& home_base,
                                                   const std::optional<std::string>& home) {
  // An empty projects_dir counts as unset and falls through to the later sources.
  if (projects_dir && !projects_dir->empty()) return fs::path(*projects_dir);
  // Note the casing: "projects" under the home base but "Projects" under HOME.
  if (home_base) return *home_base / "projects";
  if (home) return fs::path(*home) / "Projects";
  return std::unexpected(std::string("HOME unset"));
}

FleetIndex FleetIndex::load_from(const fs::path& root) {
  FleetIndex index;
  std::vector<fs::path> dirs;
  // Only directory entries are kept, so files in the root, including a project.toml there, are
  // ignored.
  util::list_dir(root, /*follow_links=*/true, [&](const util::DirEntry& e) {
    if (e.is_dir) dirs.push_back(e.path());
  });
  // Every entry shares the root, so name order is component-wise path order.
  std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  for (const fs::path& dir : dirs) {
    // The match is exact and case-sensitive, so a directory named Research is still loaded.
    if (util::display_path(dir.filename()) == "research") continue;
    const fs::path file = dir / "project.toml";
    auto loaded = core::load(file);
    // load has three outcomes. An error is recorded with the file path, an empty value for a
    // directory without a descriptor is skipped, and a descriptor is added.
    if (!loaded) {
      index.errors.emplace_back(file, loaded.error().message());
    } else if (*loaded) {
      index.projects.push_back(std::move(**loaded));
    }
  }
  // The sort is stable, so projects with the same name stay in the directory order set by the sort
  // above.
  std::stable_sort(index.projects.begin(), index.projects.end(),
                   [](const Descriptor& a, const Descriptor& b) { return a.name < b.name; });
  return index;
}

}  // namespace core
