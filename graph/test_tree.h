#pragma once
// A scratch directory tree for tests, removed when the fixture ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/descriptor.h"
#include "testing/temp_dir.h"

namespace graph::testing {

class TempTree {
 public:
  // Canonical, so that paths met through links compare equal to it.
  TempTree() : root_(std::filesystem::canonical(tmp_.path)) {}
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view rel) const { return root_ / rel; }

  // Writes a file, creating its directories.
  std::filesystem::path file(std::string_view rel, std::string_view text = "") const {
    const auto p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir(std::string_view rel) const {
    const auto p = root_ / rel;
    std::filesystem::create_directories(p);
    return p;
  }
  // A repository: a directory holding a ".git" directory.
  std::filesystem::path repo(std::string_view rel) const {
    dir(std::string(rel) + "/.git");
    return root_ / rel;
  }
  std::filesystem::path link(std::string_view rel, const std::filesystem::path& target) const {
    const auto p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
    return p;
  }

 private:
  testing_support::TempDir tmp_;  // declared first: made before root_, removed after
  std::filesystem::path root_;
};

// A declared fleet project with only what the scan reads.
inline core::Descriptor project(std::string name, std::string domain, std::vector<std::string> roots) {
  core::Descriptor d;
  d.name = std::move(name);
  d.domain = std::move(domain);
  d.roots = std::move(roots);
  return d;
}

}  // namespace graph::testing
