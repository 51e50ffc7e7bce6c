#include "graph/scan.h"

#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/descriptor.h"
#include "core/manifests.h"
#include "core/paths.h"
#include "util/file_kind.h"
#include "util/fs.h"
#include "util/unicode.h"
#include "util/walk.h"

namespace graph {

namespace {

constexpr int kMaxDepth = 7;

// Directory names never descended into: build outputs, dependency caches,
// virtual environments and tool state.
constexpr std::array<std::string_view, 22> kSkipDirs{
    ".git",         ".build",   ".cargo",      ".claude", ".next",       ".swiftpm", ".venv",     ".wrangler",
    ".zig-cache",   "Carthage", "DerivedData", "Pods",    "__pycache__", "build",    "checkouts", "dist",
    "node_modules", "target",   "vendor",      "venv",    "xcuserdata",  "zig-out"};

constexpr std::array<std::string_view, 5> kManifestNames{"Cargo.toml", "package.json", "Package.swift",
                                                         "go.mod", "build.zig.zon"};

constexpr std::string_view kPbxproj = "project.pbxproj";

bool contains(auto const& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string_view last_piece(std::string_view id) {
  const auto slash = id.rfind('/');
  return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

// The working data of one scan.
struct Scanner {
  const std::vector<fs::path>& roots;
  std::optional<fs::path> home;
  RepoSet repos;
  Graph graph;
  struct External {
    std::string from;
    std::string url;
    std::string_view kind;
  };
  std::vector<External> externals;

  bool under_a_root(const fs::path& p) const {
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) { return core::is_under(p, r); });
  }

  // The repository that owns a path: the nearest directory at or above it
  // that holds ".git", never climbing past a root.
  std::optional<fs::path> owner(const fs::path& path) const {
    fs::path p = core::normalize(path);
    for (;;) {
      if (repos.contains(p.native())) return p;
      if (std::any_of(roots.begin(), roots.end(),
                      [&](const fs::path& r) { return core::path_equal(p, r); })) {
        return std::nullopt;
      }
      if (!p.has_relative_path()) return std::nullopt;
      fs::path parent = p.parent_path();
      if (parent == p) return std::nullopt;
      p = std::move(parent);
    }
  }

  std::string id_of(const fs::path& dir) const { return core::collapse_home(dir, home); }

  Node& node(const std::string& id) {
    auto [it, inserted] = graph.nodes.try_emplace(id);
    if (inserted) it->second.id = id;
    return it->second;
  }

  void path_dep(const std::string& from, const fs::path& base, std::string_view value,
                std::string_view kind) {
    const fs::path target_path = core::normalize(base / fs::path(std::string(value)));
    if (!under_a_root(target_path)) return;
    const fs::path target = owner(target_path).value_or(target_path);
    std::string to = id_of(target);
    if (to == from) return;
    graph.edges.insert(Edge{from, std::move(to), kind});
  }

  void path_deps(const std::string& from, const fs::path& base, const core::DepList& values,
                 std::string_view kind) {
    for (const auto& v : values) path_dep(from, base, v, kind);
  }

  void externals_of(const std::string& from, const core::DepList& urls, std::string_view kind) {
    for (const auto& u : urls) externals.push_back(External{from, u, kind});
  }

  void manifest(const fs::path& path, const std::string& name) {
    const fs::path manifest_dir = path.parent_path();
    const fs::path program = owner(manifest_dir).value_or(core::normalize(manifest_dir));
    if (!under_a_root(program)) return;
    const std::string id = id_of(program);
    if (const auto lang = core::manifest_language(name)) node(id).langs.emplace(*lang);

    const auto text = util::read_regular_file_text(path);
    if (!text) return;
    if (name == "Cargo.toml") {
      path_deps(id, manifest_dir, core::manifest_path_deps(name, *text), "cargo-path");
    } else if (name == "package.json") {
      path_deps(id, manifest_dir, core::manifest_path_deps(name, *text), "npm-file");
    } else if (name == "Package.swift") {
      path_deps(id, manifest_dir, core::manifest_path_deps(name, *text), "swiftpm-path");
      externals_of(id, core::swift_url_deps(*text), "swiftpm-git");
    } else if (name == "go.mod") {
      path_deps(id, manifest_dir, core::go_replace_deps(*text), "go-replace");
    } else if (name == "build.zig.zon") {
      path_deps(id, manifest_dir, core::zig_path_deps(*text), "zig-path");
    } else if (name == kPbxproj) {
      // Local packages are relative to the directory holding the .xcodeproj.
      path_deps(id, manifest_dir.parent_path(), core::xcode_local_packages(*text), "xcode-local-pkg");
      externals_of(id, core::xcode_git_packages(*text), "xcode-git-pkg");
    }
  }

  // Matches repository URLs to programs by their directory's last name,
  // without regard to case; of two programs with the same name the greater
  // id wins.
  void resolve_externals() {
    std::map<std::string, std::string> by_name;
    for (const auto& [id, n] : graph.nodes) by_name[util::to_lower(last_piece(id))] = id;
    for (const auto& ext : externals) {
      std::string_view name = last_piece(ext.url);
      while (name.ends_with(".git")) name.remove_suffix(4);
      const auto it = by_name.find(util::to_lower(name));
      if (it != by_name.end() && it->second != ext.from)
        graph.edges.insert(Edge{ext.from, it->second, ext.kind});
    }
  }

  void installed_commands() {
    if (!home) return;
    util::list_dir(*home / ".local" / "bin", /*follow_links=*/false, [&](const util::DirEntry& e) {
      const fs::path link = e.path();
      struct stat st{};
      if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
      std::error_code cec;
      const fs::path target = fs::canonical(link, cec);
      if (cec || !under_a_root(target)) return;
      const auto program = owner(target);
      if (!program) return;
      node(id_of(*program)).bins.insert(util::display_path(link.filename()));
    });
  }

  fs::path expand(std::string_view p) const {
    if (p.starts_with("~/") && home) return *home / fs::path(std::string(p.substr(2)));
    return fs::path(std::string(p));
  }

  void declare(const core::FleetIndex& fleet) {
    struct Declared {
      fs::path root;
      const core::Descriptor* project;
    };
    std::vector<Declared> declared;
    for (const auto& d : fleet.projects) {
      for (const auto& r : d.roots) declared.push_back(Declared{core::normalize(expand(r)), &d});
    }
    for (auto& [id, n] : graph.nodes) {
      const fs::path p = expand(id);
      for (const auto& d : declared) {
        if (core::is_under(p, d.root)) {
          n.declared.emplace(d.project->name, d.project->domain);
          break;
        }
      }
    }
  }
};

}  // namespace

namespace {

// Link cycles are cut by the depth limit, but several links back into their
// own ancestors multiply the work at every level (k links give k^7
// listings). Descents through such cyclic links are therefore capped per
// root; a tree without link cycles never comes near the cap, and a single
// loop is still followed down to the depth limit.
constexpr int kCyclicDescentBudget = 2048;

struct WalkState {
  std::vector<util::FileId> ancestors;  // the directories on the current walk path
  int cyclic_descents = 0;
};

// True for the kernel's pseudo file systems (proc, sysfs, devfs and their
// kin): they hold no work trees, and /proc alone, with a link to "/" in
// every process, would make a walk without end.
bool pseudo_file_system(const fs::path& dir) {
  struct statfs fs_info{};
  if (::statfs(dir.c_str(), &fs_info) != 0) return false;
#if defined(__linux__)
  switch (static_cast<unsigned long>(fs_info.f_type)) {
    case 0x9fa0:  // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:  // devpts
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x27e0eb:  // cgroup
    case 0x63677270:  // cgroup2
    case 0x73636673:  // securityfs
    case 0xcafe4a11:  // bpf
    case 0x6165676c:  // pstore
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
    case 0x42494e4d:  // binfmt_misc
      return true;
    default:
      return false;
  }
#else
  const std::string_view type = fs_info.f_fstypename;
  return type == "devfs" || type == "procfs" || type == "fdesc";
#endif
}

void walk_dir(const fs::path& dir, int depth, ManifestList& manifests, RepoSet& repos, WalkState& state) {
  if (depth > kMaxDepth) return;
  if (pseudo_file_system(dir)) return;
  util::list_dir(dir, /*follow_links=*/true, [&](const util::DirEntry& e) {
    const fs::path entry = e.path();
    const std::string name(e.name);
    if (!util::valid_utf8(name)) return;
    if (util::path_exists(entry / ".git")) repos.insert(core::normalize(entry).native());
    const auto id = util::dir_id(entry);
    if (id) {
      if (contains(kSkipDirs, name)) return;
      if (name.ends_with(".xcodeproj")) {
        const fs::path pbx = entry / kPbxproj;
        if (util::path_exists(pbx)) manifests.emplace_back(pbx, std::string(kPbxproj));
        return;
      }
      if (depth + 1 > kMaxDepth) return;
      const bool cyclic =
          std::find(state.ancestors.begin(), state.ancestors.end(), *id) != state.ancestors.end();
      if (cyclic && state.cyclic_descents >= kCyclicDescentBudget) return;
      if (cyclic) ++state.cyclic_descents;
      state.ancestors.push_back(*id);
      walk_dir(entry, depth + 1, manifests, repos, state);
      state.ancestors.pop_back();
    } else if (contains(kManifestNames, name)) {
      manifests.emplace_back(entry, name);
    }
  });
  if (depth == 0 && util::path_exists(dir / ".git")) repos.insert(core::normalize(dir).native());
}

}  // namespace

void walk(const fs::path& dir, int depth, ManifestList& manifests, RepoSet& repos) {
  WalkState state;
  if (auto id = util::dir_id(dir)) state.ancestors.push_back(*id);
  walk_dir(dir, depth, manifests, repos, state);
}

Graph scan(const std::vector<fs::path>& roots, const fs::path& home, const core::FleetIndex& fleet) {
  Scanner s{roots, home, {}, {}, {}};
  for (const auto& r : roots) s.graph.trees.push_back(core::collapse_home(r, s.home));

  ManifestList manifests;
  for (const auto& r : roots) walk(r, 0, manifests, s.repos);
  for (const auto& [path, name] : manifests) s.manifest(path, name);
  s.resolve_externals();
  s.installed_commands();
  std::vector<std::string> targets;
  for (const auto& e : s.graph.edges) targets.push_back(e.to);
  for (const auto& t : targets) s.node(t);
  s.declare(fleet);
  return std::move(s.graph);
}

std::string family(std::string_view id, const std::vector<std::string>& trees) {
  const auto ic = core::components(id);
  for (const auto& tree : trees) {
    const auto tc = core::components(tree);
    if (tc.size() >= ic.size() || !std::equal(tc.begin(), tc.end(), ic.begin())) continue;
    std::size_t i = tc.size();
    // An empty tree is an ancestor of everything; skip the root marker
    // that would then come first.
    if (ic[i] == "/") {
      if (i + 1 >= ic.size()) continue;
      ++i;
    }
    return std::string(ic[i]);
  }
  return std::string(last_piece(id));
}

}  // namespace graph
