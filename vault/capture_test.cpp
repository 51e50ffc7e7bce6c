#include "vault/capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/index.h"
#include "testing/program.h"

namespace vault {

namespace fs = std::filesystem;
namespace {

using testing_support::TempDir;

using testing_support::slurp;

std::vector<std::string> found(const fs::path& index_file, std::string_view query) {
  std::vector<std::string> paths;
  auto index = store::Index::open(index_file);
  EXPECT_TRUE(index);
  if (!index) return paths;
  auto hits = index->search(query, 10);
  EXPECT_TRUE(hits);
  if (hits) {
    for (const store::Hit& h : *hits) paths.push_back(h.path);
  }
  return paths;
}

class CaptureTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path root = tmp.path / "vault";
  fs::path index_file = tmp.path / "cache" / "index.db";
};

TEST_F(CaptureTest, ScaffoldsWritesRedactsAndIndexes) {
  const std::string key = "sk-ant-" + std::string(30, 'Q');
  auto first =
      capture(root, index_file, {.folder = notefile::Folder::Concept, .title = "Target", .body = "aimed at"});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->path, "Wiki/Concepts/target.md");

  auto c = capture(root, index_file,
                   {.title = "Key " + key,
                    .fields = {{"source-url", "https://example.com/a"}, {"tags", "x"}},
                    .body = "zebrafish notes, see [[Target]], key " + key});
  ASSERT_TRUE(c) << c.error().display();
  EXPECT_TRUE(fs::exists(root / "VAULT.md"));
  // The file name comes from the redacted title.
  EXPECT_TRUE(c->path.starts_with("Raw/key-secret-anthropic-key-")) << c->path;
  ASSERT_EQ(c->hits.size(), 2u);  // title, then body
  EXPECT_EQ(c->hits[0].name, "anthropic-key");
  EXPECT_EQ(c->index_warning, std::nullopt);
  const std::string text = slurp(root / c->path);
  EXPECT_EQ(text.find(key), std::string::npos);
  EXPECT_NE(text.find("source-url: https://example.com/a\n"), std::string::npos);
  EXPECT_EQ(found(index_file, "zebrafish"), std::vector<std::string>{c->path});

  // Overwriting a given path replaces the note and its index rows.
  auto o = capture(root, index_file, {.title = "Again", .body = "quokka", .overwrite = c->path});
  ASSERT_TRUE(o) << o.error().display();
  EXPECT_EQ(o->path, c->path);
  EXPECT_EQ(found(index_file, "zebrafish"), std::vector<std::string>{});
  EXPECT_EQ(found(index_file, "quokka"), std::vector<std::string>{c->path});
}

TEST_F(CaptureTest, IndexTroubleIsAWarningOnceTheNoteIsWritten) {
  fs::create_directories(index_file);  // a directory cannot be opened as the index
  auto c = capture(root, index_file, {.title = "Kept", .body = "body"});
  ASSERT_TRUE(c) << c.error().display();
  EXPECT_TRUE(fs::exists(root / c->path));
  ASSERT_TRUE(c->index_warning);
  EXPECT_NE(c->index_warning->find("unable to open it"), std::string::npos) << *c->index_warning;
}

TEST_F(CaptureTest, FailuresToWriteTouchNeitherVaultNorIndex) {
  auto escape = capture(root, index_file, {.title = "T", .body = "b", .overwrite = "../outside.md"});
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error().kind, notefile::VaultError::Kind::Escapes);
  EXPECT_FALSE(fs::exists(tmp.path / "outside.md"));

  std::ofstream(tmp.path / "file") << "x";  // a vault root that is a file
  auto blocked = capture(tmp.path / "file", index_file, {.title = "T", .body = "b"});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, notefile::VaultError::Kind::Io);
  EXPECT_FALSE(fs::exists(index_file));
}

}  // namespace
}  // namespace vault
