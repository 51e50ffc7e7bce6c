/*
 * Checks detect_link_dialect against a table of small note trees: each case writes its files into
 * a fresh workspace, runs the detector on the "notes" directory in it, and compares both the
 * dialect and the text naming what decided it.
 */
#include "vault/import_links.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace vault {
namespace {

namespace fs = std::filesystem;

TEST(DetectLinkDialect, ConfigurationThenDottedNames) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to the workspace; the tree is "notes"
    LinkDialect dialect;
    std::string from;
  };
  const Case cases[] = {
      {"nothing", {"notes/a.md"}, LinkDialect::Obsidian, ""},
      {"dendron.yml in the tree",
       {"notes/dendron.yml", "notes/.obsidian/x"},
       LinkDialect::Dendron,
       "dendron.yml"},
      {"dendron.yml one level up", {"dendron.yml", "notes/a.md"}, LinkDialect::Dendron, "../dendron.yml"},
      {"obsidian",
       {"notes/.obsidian/app.json", "notes/a.b.md", "notes/c.d.md", "notes/e.f.md"},
       LinkDialect::Obsidian,
       ".obsidian/"},
      {"dotted names",
       {"notes/root.md", "notes/p.a.md", "notes/p.b.md", "notes/p.b.c.md", "notes/sub/x.y.md"},
       LinkDialect::Dendron,
       "dotted file names (3 of 4)"},
      {"a few dots only",
       {"notes/v1.2.md", "notes/a.md", "notes/b.md", "notes/x.y.md", "notes/q.r.md", "notes/c.md",
        "notes/d.md"},
       LinkDialect::Obsidian,
       ""},
  };
  for (const Case& c : cases) {
    // A new directory per case, so files from an earlier case cannot sway the next detection.
    testing_support::TempDir tmp;
    for (const std::string& f : c.files) {
      fs::create_directories((tmp.path / f).parent_path());
      // Every file holds the same byte, so the expected results depend on the names and places of
      // the files alone.
      std::ofstream(tmp.path / f) << "x";
    }
    fs::create_directories(tmp.path / "notes");
    const auto [dialect, from] = detect_link_dialect(tmp.path / "notes");
    EXPECT_EQ(dialect, c.dialect) << c.what;
    EXPECT_EQ(from, c.from) << c.what;
  }
}

}  // namespace
}  // namespace vault
