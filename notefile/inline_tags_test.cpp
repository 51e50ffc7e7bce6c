// Tags written in bodies, and how a filter's tag names a note's tags.
#include "notefile/inline_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Tags = std::vector<std::string>;

TEST(InlineTags, FindsWhatPeopleWriteAndNothingElse) {
  // Each case pairs a body with its tags in order of first appearance. The cases cover repeats,
  // trailing punctuation ("#done." gives "done"), headings, digit-only signs, signs inside words
  // or URLs, code spans and fences, and non-ASCII letters after a tab or an ideographic space. The
  // last case has a second sign that ends a tag.
  const std::vector<std::pair<std::string, Tags>> cases = {
      {"#start of line, mid #two/sub and #two/sub again", {"start", "two/sub"}},
      {"nested #project/alpha and Dendron #stage.seed.", {"project/alpha", "stage.seed"}},
      {"ends a sentence #done. or a path #a/b/ or #x-", {"done", "a/b", "x"}},
      {"# Heading\n## Second #inheading", {"inheading"}},
      {"issue #42 and #2024 but #2024-q1", {"2024-q1"}},
      {"url http://x.org/page#frag and page#section, [[Note#Heading]]", {}},
      {"`#code` and ``a ` #still-code`` then #after", {"after"}},
      {"an unclosed ` backtick #counts", {"counts"}},
      {"```\n#fenced\n```\n~~~~\n#tilde\n~~~\nstill #fenced\n~~~~\n#out", {"out"}},
      {"ünï #ünï-code\tand\u3000#全角", {"ünï-code", "全角"}},
      {"#a#b stops at the second sign, #c!", {"a", "c"}},
  };
  // Streaming the body into the failure message shows which case failed.
  for (const auto& [body, want] : cases) EXPECT_EQ(notefile::inline_tags(body), want) << body;
}

TEST(InlineTags, FilterNamesTheTagAndWhatIsNestedBelowIt) {
  EXPECT_EQ(notefile::tag_name("  #ml "), "ml");
  EXPECT_EQ(notefile::tag_name("ml"), "ml");
  // Each triple holds a filter name, a note's tag and whether the name covers it. Nesting counts
  // only at a slash, so "stage" does not name "stage.seed", and letter case must match.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"project", "project", true},        {"project", "project/alpha", true},
      {"project", "#project/alpha", true}, {"project/alpha", "project", false},
      {"project", "projects", false},      {"stage", "stage.seed", false},
      {"stage.seed", "stage.seed", true},  {"ml", "ML", false},
  };
  for (const auto& [wanted, tag, names] : cases) {
    EXPECT_EQ(notefile::tag_names(wanted, tag), names) << wanted << " / " << tag;
  }
}

}  // namespace
