/*
 * Runs FleetIndex::load_from on throwaway directory trees built with TempDir. The cases cover name
 * ordering with ties, the skipped research directory, symlinked and dangling entries, and stray
 * files. They also cover broken descriptors reported with path and message, a directory name that
 * is not UTF-8, and roots that are missing or are a plain file.
 */
#include "core/fleet_index.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using core::FleetIndex;
using testing_support::TempDir;

// The smallest descriptor the loader accepts: a project table with a name and the ops domain.
std::string descriptor(std::string_view name) {
  return "[project]\nname = '" + std::string(name) + "'\ndomain = 'ops'\n";
}

std::vector<std::string> names(const FleetIndex& index) {
  std::vector<std::string> out;
  for (const auto& d : index.projects) out.push_back(d.name);
  return out;
}

TEST(FleetIndexLoad, SortsProjectsAndSetsBrokenOnesAside) {
  TempDir t;
  // Directories a and c both declare beta. Since c sorts after a, the stable sort leaves a's entry
  // at index 1 and c's entry, with langs from-c, at index 2.
  t.write("a/project.toml", descriptor("beta"));
  t.write("b/project.toml", descriptor("alpha"));
  t.write("c/project.toml", descriptor("beta") + "langs = ['from-c']\n");  // same name: directory order
  t.write("research/project.toml", descriptor("skipped"));
  // Only the exact name research is skipped, so this directory is loaded as kept.
  t.write("Research/project.toml", descriptor("kept"));
  t.write("empty/readme.md", "no descriptor here");
  // A color key is rejected with a message pointing to the domain legend; the next directory holds
  // text that is not TOML.
  t.write("d-broken/project.toml", "[project]\nname = 'x'\ncolor = 'red'\n");
  t.write("e-broken/project.toml", "not toml [");
  t.write("project.toml", descriptor("root-file"));  // a plain file in the root is ignored
  t.mkdir("elsewhere/linked");
  t.write("elsewhere/linked/project.toml", descriptor("via-link"));
  // The link to a directory is followed and yields via-link; the dangling link below is neither a
  // project nor an error.
  fs::create_directory_symlink(t.path / "elsewhere/linked", t.path / "f-link");
  fs::create_symlink(t.path / "nowhere", t.path / "g-dangling");

  const fs::path root = t.path;
  FleetIndex index = FleetIndex::load_from(root);
  // "elsewhere" itself has no project.toml and is skipped.
  EXPECT_EQ(names(index), (std::vector<std::string>{"alpha", "beta", "beta", "kept", "via-link"}));
  EXPECT_TRUE(index.projects[1].langs.empty());
  EXPECT_EQ(index.projects[2].langs, (std::vector<std::string>{"from-c"}));
  // Errors arrive in directory order, d-broken before e-broken.
  ASSERT_EQ(index.errors.size(), 2u);
  EXPECT_EQ(index.errors[0].first, root / "d-broken/project.toml");
  EXPECT_EQ(index.errors[0].second,
            (root / "d-broken/project.toml").string() +
                ": 'color' is never stored here \u2014 it is DERIVED from `domain` via vorna's domain legend "
                "(`vorna fleet domains`)");
  EXPECT_EQ(index.errors[1].first, root / "e-broken/project.toml");
  EXPECT_TRUE(index.errors[1].second.starts_with((root / "e-broken/project.toml").string() +
                                                 ": not valid TOML \u2014 "));
}

TEST(FleetIndexLoad, NamesABrokenDescriptorInANonUtf8Directory) {
  TempDir t;
  // The 0xff byte makes the directory name invalid UTF-8. The error's path keeps the raw bytes,
  // while the message shows U+FFFD in its place.
  const fs::path file = t.write("bad-\xff/project.toml", "[project]\nname = 'x'\n");
  FleetIndex index = FleetIndex::load_from(t.path);
  ASSERT_EQ(index.errors.size(), 1u);
  EXPECT_EQ(index.errors[0].first, file);
  EXPECT_EQ(index.errors[0].second,
            t.path.string() + "/bad-\uFFFD/project.toml: missing required key 'domain'");
}

TEST(FleetIndexLoad, MissingOrFileRootGivesAnEmptyIndex) {
  TempDir t;
  // A nonexistent root and a root that is a regular file both give no projects and no errors.
  for (const fs::path& root : {t.path / "missing", t.write("file", "x")}) {
    FleetIndex index = FleetIndex::load_from(root);
    EXPECT_TRUE(index.projects.empty());
    EXPECT_TRUE(index.errors.empty());
  }
}

}  // namespace
