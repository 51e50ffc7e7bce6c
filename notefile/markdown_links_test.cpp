/*
 * Checks markdown_links_test's two public helpers against fixed inputs: markdown_link_targets on
 * one body mixing every kind of destination, and link_path_candidates on a table of source notes
 * and link names.
 */
#include "notefile/markdown_links.h"

#include <gtest/gtest.h>

namespace notefile {
namespace {

TEST(MarkdownLinks, RelativeDestinationsDecodedOutsideFences) {
  const std::string body =
      "[a](note.md) and ![img](att/d%20x.png \"title\") and [b](../Other/Note%20name.md#Part)\n"
      "[ext](https://example.com/a.md) [mail](mailto:a@b.c) [top](#heading) [abs](/etc/x.md)\n"
      "[id](202101011200) [angle](<My Note.md>) [[wiki]](not-md) [again](note.md)\n"
      "```\n[fenced](gone.md)\n```\n";
  // Expected: image title and #Part dropped, %20 decoded, angle brackets removed, the repeated
  // note.md kept once, and the scheme, bare fragment, absolute and fenced destinations left out.
  EXPECT_EQ(markdown_link_targets(body),
            (std::vector<std::string>{"note.md", "att/d x.png", "../Other/Note name.md", "202101011200",
                                      "My Note.md"}));
}

TEST(MarkdownLinks, PathCandidatesFromTheNotesFolderThenTheRoot) {
  struct Case {
    const char* src;
    const char* name;
    std::vector<std::string> paths;
  };
  // "../c.MD" already ends in .md in any case, so nothing is added and its root form leaves the
  // vault; "Raw/n.md" from a root note yields one path, not two.
  const Case cases[] = {
      {"Raw/Hub.md",
       "Projects/Tasks",
       {"Raw/Projects/Tasks", "Raw/Projects/Tasks.md", "Projects/Tasks", "Projects/Tasks.md"}},
      {"Raw/a/b.md", "../c.MD", {"Raw/c.MD"}},
      {"Raw/b.md", "../../x.md", {}},
      {"Raw/b.md", "/etc/passwd", {}},
      {"top.md", "Raw/n.md", {"Raw/n.md"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(link_path_candidates(c.src, c.name), c.paths) << c.src << " " << c.name;
}

}  // namespace
}  // namespace notefile
