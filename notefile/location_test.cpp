/*
 * Exercises the path checks in a temporary vault holding Wiki and Raw directories and the note
 * Raw/n.md. Sibling directories beside the vault serve as symlink targets outside it, and the
 * error texts are checked against their display form.
 */
#include "notefile/location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// base comes from tmp and root from base, in member order; root is a subdirectory so siblings like
// vault2 can lie next to it.
struct TempVault {
  testing_support::TempDir tmp;
  fs::path base = tmp.path;
  fs::path root = base / "vault";
  TempVault() {
    fs::create_directories(root / "Wiki");
    fs::create_directories(root / "Raw");
    std::ofstream(root / "Raw" / "n.md") << "x";
  }
};

TEST(RejectTraversal, AcceptsOnlyPlainRelativeNames) {
  // A trailing slash and "." or doubled separators are accepted; "//x" is refused because it has a
  // root.
  for (const char* ok : {"Raw/x.md", "./Raw/x.md", "Raw//x.md", "Raw/./x.md", "a/"}) {
    EXPECT_TRUE(notefile::reject_traversal(ok).has_value()) << ok;
  }
  for (const char* bad : {"../x.md", "Raw/../../x.md", "Raw/..", "/etc/passwd", "//x"}) {
    auto r = notefile::reject_traversal(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, notefile::VaultError::Kind::Escapes);
    // The subject is the text exactly as given.
    EXPECT_EQ(r.error().subject, bad);
  }
}

TEST(ResolveNote, FindsFilesAndRefusesTheRest) {
  TempVault v;
  // The surrounding space and newline are trimmed before lookup.
  auto ok = notefile::resolve_note(v.root, " Raw/n.md\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, fs::canonical(v.root / "Raw/n.md"));
  EXPECT_EQ(notefile::resolve_note(v.root, "Raw").error().kind, notefile::VaultError::Kind::NotFound);
  EXPECT_EQ(notefile::resolve_note(v.root, "Raw/none.md").error().subject, "Raw/none.md");
  // A sibling whose name begins with the root's name is still outside.
  fs::create_directories(v.base / "vault2");
  std::ofstream(v.base / "vault2" / "y.md") << "y";
  // vault2 begins with the root's name, so only a component-wise comparison refuses the symlinked
  // note as Escapes.
  fs::create_symlink(v.base / "vault2" / "y.md", v.root / "Raw" / "y.md");
  EXPECT_EQ(notefile::resolve_note(v.root, "Raw/y.md").error().kind, notefile::VaultError::Kind::Escapes);
  // A missing root fails as NoVault before the note is looked at.
  EXPECT_EQ(notefile::resolve_note(v.base / "missing", "Raw/n.md").error().kind,
            notefile::VaultError::Kind::NoVault);
}

TEST(ResolveNewNote, AppendsMissingDirectoriesWithoutCreatingThem) {
  TempVault v;
  auto p = notefile::resolve_new_note(v.root, "Wiki/New/Deeper/x.md");
  ASSERT_TRUE(p);
  // The result is built on the canonical existing ancestor, so it is compared with
  // canonical(Wiki).
  EXPECT_EQ(*p, fs::canonical(v.root / "Wiki") / "New" / "Deeper" / "x.md");
  EXPECT_FALSE(fs::exists(v.root / "Wiki" / "New"));
  EXPECT_EQ(notefile::resolve_new_note(v.root, "  ").error().kind, notefile::VaultError::Kind::Escapes);
  // "Raw/" names no file.
  EXPECT_EQ(notefile::resolve_new_note(v.root, "Raw/").error().kind, notefile::VaultError::Kind::Escapes);
  fs::create_directories(v.base / "out");
  fs::create_symlink(v.base / "out", v.root / "Linked");
  EXPECT_EQ(notefile::resolve_new_note(v.root, "Linked/new/x.md").error().kind,
            notefile::VaultError::Kind::Escapes);
}

TEST(VaultErrorText, DisplayTexts) {
  using notefile::VaultError;
  EXPECT_EQ(VaultError::io("read x", "No such file or directory").display(),
            "read x: No such file or directory");
  EXPECT_EQ(VaultError::index("database is locked").display(), "index: database is locked");
  EXPECT_EQ(VaultError::index_at("/i/x.db", "unable to open database file").display(),
            "index at /i/x.db: unable to open database file");
}

}  // namespace
