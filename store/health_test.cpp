/*
 * Tests check_health on a vault that grows from nothing: first missing, then holding two notes
 * without the full scaffold, then scaffolded with one note indexed. A separate test puts a
 * directory at the index path. Together they check that opening the index creates its file, that
 * drift is notes on disk minus notes indexed, and that an open failure is returned in index_error.
 */
#include "store/health.h"

#include <gtest/gtest.h>

#include <fstream>

#include "notefile/folder.h"
#include "store/index.h"
#include "testing/program.h"

namespace store {

namespace fs = std::filesystem;
namespace {

using testing_support::TempDir;

TEST(Health, MissingVaultThenScaffoldedWithDrift) {
  TempDir tmp;
  const fs::path root = tmp.path / "vault", index_file = tmp.path / "cache" / "index.db";
  Health h = check_health(root, index_file);
  EXPECT_FALSE(h.root_exists);
  EXPECT_FALSE(h.scaffolded);
  // check_health opens the index, which creates the file and its cache directory even though the
  // vault is missing.
  EXPECT_TRUE(h.index_exists);  // opening made it
  EXPECT_EQ(h.notes_on_disk, 0);
  EXPECT_EQ(h.index_error, std::nullopt);

  fs::create_directories(root / "Raw");
  std::ofstream(root / "Raw" / "a.md") << "# A";
  std::ofstream(root / "Raw" / "b.md") << "# B";
  h = check_health(root, index_file);
  EXPECT_TRUE(h.root_exists);
  // Only Raw exists here, while scaffolding needs the directory of every folder in kFolders.
  EXPECT_FALSE(h.scaffolded);
  EXPECT_EQ(h.notes_on_disk, 2);
  EXPECT_EQ(h.notes_indexed, 0);
  EXPECT_EQ(h.drift(), 2);

  for (const notefile::Folder f : notefile::kFolders)
    fs::create_directories(root / std::string(notefile::folder_dir(f)));
  notefile::Note a;
  a.path = "Raw/a.md";
  a.folder = a.note_type = "raw";
  a.title = "A";
  // Only a is indexed, and without a binding record, so notes_indexed stays 1 and drift is 2 − 1 =
  // 1.
  ASSERT_TRUE(Index::open(index_file)->upsert(a, {}, "A"));
  h = check_health(root, index_file);
  EXPECT_TRUE(h.scaffolded);
  EXPECT_EQ(h.notes_indexed, 1);
  EXPECT_EQ(h.drift(), 1);
}

TEST(Health, AnUnopenableIndexIsReportedNotFailed) {
  TempDir tmp;
  const fs::path index_dir = tmp.path / "index.db";
  // A directory at the index path makes Index::open fail. check_health reports the failure, and
  // index_exists is false because the path is not a regular file.
  fs::create_directories(index_dir);
  const Health h = check_health(tmp.path / "vault", index_dir);
  ASSERT_TRUE(h.index_error);
  EXPECT_NE(h.index_error->find("unable to open it"), std::string::npos) << *h.index_error;
  EXPECT_FALSE(h.index_exists);
  EXPECT_EQ(h.notes_indexed, 0);
}

}  // namespace
}  // namespace store
