#include "notefile/stray_markdown.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(StrayMarkdown, NamesMarkdownOutsideTheFoldersOnly) {
  testing_support::TempDir tmp;
  const fs::path root = tmp.path / "vault";
  const char* const files[] = {
      // notes, or the vault's own files
      "Raw/a.md", "Wiki/Concepts/deep/b.md", "+Inbox/c.md", "VAULT.md", "Tools/templates/meeting.md",
      // hidden, or not Markdown
      ".trash/Raw/gone.md", "Notes/.draft.md", ".obsidian/x.md", "Notes/readme.txt", "Notes/upper.MD",
      // strays
      "top.md", "Notes/n.md", "Notes/deeper/m.md", "Wiki/index.md", "Wiki/Concepts2/x.md", "Raw-old/y.md"};
  for (const char* f : files) {
    fs::create_directories((root / f).parent_path());
    std::ofstream(root / f) << "x\n";
  }
  // A link to a directory outside is not entered, as the note walk does not.
  fs::create_directories(tmp.path / "outside");
  std::ofstream(tmp.path / "outside" / "o.md") << "o\n";
  fs::create_directory_symlink(tmp.path / "outside", root / "Linked");
  EXPECT_EQ(notefile::stray_markdown(root),
            (std::vector<std::string>{"Notes/deeper/m.md", "Notes/n.md", "Raw-old/y.md",
                                      "Wiki/Concepts2/x.md", "Wiki/index.md", "top.md"}));
  EXPECT_TRUE(notefile::stray_markdown(tmp.path / "none").empty());
}

}  // namespace
