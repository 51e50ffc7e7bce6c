/*
 * Checks link extraction, link keys, file stems and the resolver's choice of path. The cases pin
 * down edge behaviour: fence lines, malformed brackets, non-ASCII case folding and ties between
 * paths.
 */
#include "vault/links.h"

#include <gtest/gtest.h>

namespace vault {
namespace {

// Alias, heading, inner spacing, hyphens and case do not make a new key; all four spellings of
// scaling laws collapse to the first.
TEST(Wikilinks, DistinctByKeyInFirstAppearanceOrder) {
  const std::string body =
      "See [[Scaling Laws]] and [[scaling-laws|the laws]].\n"
      "Also [[ Scaling Laws#History ]] and [[Other Note]] then [[scaling   LAWS]].";
  EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"Scaling Laws", "Other Note"}));
}

// The indented "```cpp" line opens a fence and is itself skipped; tilde fences are not recognised,
// and backticks inside a line do not hide a link.
TEST(Wikilinks, FencedCodeIsSkippedButInlineCodeIsScanned) {
  const std::string body =
      "[[Before]]\n"
      "  ```cpp [[OnFence]]\n"
      "[[InsideFence]]\n"
      "```\n"
      "~~~\n[[AfterTildes]]\n~~~\n"
      "`[[InlineCode]]`";
  EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"Before", "AfterTildes", "InlineCode"}));
}

// "[[  ]]" matches but trims to nothing, and "[[ok]][[next]]" gives two adjacent matches.
TEST(Wikilinks, MalformedAndEmptyTargetsAreSkipped) {
  const std::string body =
      "[[]] [[  ]] [[a|b|c]] [[x[y]]] [single] [[#heading]] [[multi\nline]] [[ok]][[next]]";
  // An alias may itself hold a bar: [[a|b|c]] links to a.
  EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"a", "ok", "next"}));
}

TEST(NormalizeLinkName, KeysIgnoreCaseHyphensAndSpacing) {
  const std::pair<const char*, const char*> cases[] = {
      {"Scaling-Laws", "scaling laws"},
      {"  scaling \t  laws ", "scaling laws"},
      {"SCALING LAWS", "scaling laws"},
      {"snake_case", "snake_case"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος"},
      {"a\u00A0-b", "a b"},
      {"---", ""},
  };
  // Streaming `in` names the failing input in the test output.
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_link_name(in), want) << in;
}

TEST(PathStem, LastComponentWithoutItsLastExtension) {
  EXPECT_EQ(path_stem("Raw/a.md"), "a");
  EXPECT_EQ(path_stem("Raw/a.b.md"), "a.b");
  EXPECT_EQ(path_stem("Raw/.md"), ".md");
  EXPECT_EQ(path_stem("Raw/noext"), "noext");
  EXPECT_EQ(path_stem("Raw/.."), std::nullopt);
  EXPECT_EQ(path_stem(""), std::nullopt);
}

TEST(Resolver, SmallestPathWinsByTitleOrStem) {
  // Given in ascending path order, as the callers do.
  const auto r = Resolver::build({{"Raw/a.md", "Something Else"},
                                  {"Raw/b.md", "Alpha"},
                                  {"Wiki/Concepts/alpha.md", "Gamma"},
                                  {"Wiki/Concepts/scaling-laws.md", "Scaling Laws"}});
  // "alpha" is also the stem of "Wiki/Concepts/alpha.md", but "Raw/b.md" is the smaller path.
  EXPECT_EQ(r.resolve("Alpha"), "Raw/b.md");
  EXPECT_EQ(r.resolve("gamma"), "Wiki/Concepts/alpha.md");
  EXPECT_EQ(r.resolve("scaling laws"), "Wiki/Concepts/scaling-laws.md");
  EXPECT_EQ(r.resolve("Nobody"), "");

  // The smaller path wins also when it comes later in the input.
  const auto r2 = Resolver::build({{"Raw/b.md", "Alpha"}, {"Raw/a.md", "x"}, {"Raw/alpha.md", "y"}});
  // "Raw/alpha.md" wins by its stem although it is offered last.
  EXPECT_EQ(r2.resolve("alpha"), "Raw/alpha.md");
  const auto r3 = Resolver::build({{"Raw/b.md", "Alpha"}, {"Raw/alpha.md", "Alpha"}});
  EXPECT_EQ(r3.resolve("ALPHA"), "Raw/alpha.md");
}

}  // namespace
}  // namespace vault
