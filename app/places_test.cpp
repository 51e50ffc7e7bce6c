/*
 * Tests resolve_places: vault and index follow their variables in order of precedence, and the
 * projects root follows VORNA_PROJECTS_DIR, VORNA_HOME, a .vorna directory under HOME, then
 * HOME/Projects.
 */
#include "app/places.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using app::Environment;
using app::resolve_places;
using testing_support::TempDir;

TEST(Places, VaultAndIndexFollowTheirVariablesInOrder) {
  struct Case {
    Environment env;
    std::string vault, index;
  };
  // Each case adds a higher-priority variable; the third shows a relative VORNA_VAULT is kept as
  // given, not made absolute.
  const Case cases[] = {
      {{.home = "/h"}, "/h/.vorna/vault", "/h/.claude/zumaro-cache/vault-index.db"},
      {{.vorna_home = "/fam", .home = "/h"}, "/fam/vault", "/h/.claude/zumaro-cache/vault-index.db"},
      {{.vorna_vault = "rel/v", .vorna_vault_index = "/i.db", .vorna_home = "/fam", .home = "/h"},
       "rel/v",
       "/i.db"},
      // Empty values count as unset.
      {{.vorna_vault = "", .vorna_vault_index = "", .vorna_home = "", .home = "/h"},
       "/h/.vorna/vault",
       "/h/.claude/zumaro-cache/vault-index.db"},
  };
  for (const Case& c : cases) {
    const auto p = resolve_places(c.env);
    EXPECT_EQ(p.vault_root, fs::path(c.vault));
    EXPECT_EQ(p.index_path, fs::path(c.index));
  }
}

TEST(Places, ProjectsRootPrefersItsVariableThenTheHomeBaseOnDisk) {
  TempDir t;
  const std::string home = t.path.string();
  // With no .vorna under HOME, the root is HOME/Projects.
  EXPECT_EQ(resolve_places({.home = home}).projects_root, t.path / "Projects");
  // A plain file is no home base; a link to a directory is.
  t.write(".vorna", "a plain file");
  EXPECT_EQ(resolve_places({.home = home}).projects_root, t.path / "Projects");
  fs::remove(t.path / ".vorna");
  t.mkdir("real");
  // Through the symlink, .vorna counts as a directory, so the root becomes HOME/.vorna/projects.
  fs::create_directory_symlink(t.path / "real", t.path / ".vorna");
  EXPECT_EQ(resolve_places({.home = home}).projects_root, t.path / ".vorna" / "projects");
  // VORNA_HOME wins over the .vorna directory, and VORNA_PROJECTS_DIR wins over both.
  EXPECT_EQ(resolve_places({.vorna_home = "/family", .home = home}).projects_root,
            fs::path("/family/projects"));
  EXPECT_EQ(
      resolve_places({.vorna_home = "/family", .vorna_projects_dir = "/exact", .home = home}).projects_root,
      fs::path("/exact"));
  // With no HOME, nothing can place the projects root, and home stays empty.
  const auto homeless = resolve_places({});
  ASSERT_FALSE(homeless.projects_root);
  EXPECT_EQ(homeless.projects_root.error(), "HOME unset");
  EXPECT_FALSE(homeless.home);
}

}  // namespace
