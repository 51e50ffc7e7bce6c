#include "store/link_neighbourhood.h"

#include <gtest/gtest.h>

namespace {

// a -> b -> c -> d, e alone; "phantom" cited by a, d and e, "ghost" by b
// and c.
store::LinkGraph chain() {
  store::LinkGraph g;
  for (const char* p : {"Raw/a.md", "Raw/b.md", "Raw/c.md", "Raw/d.md", "Raw/e.md"}) {
    g.notes.push_back({.path = p, .title = p, .folder = "raw", .tags = {}});
  }
  g.edges = {{"Raw/a.md", "Raw/b.md"}, {"Raw/b.md", "Raw/c.md"}, {"Raw/c.md", "Raw/d.md"}};
  g.dangling = {{"phantom", {"Raw/a.md", "Raw/d.md", "Raw/e.md"}}, {"ghost", {"Raw/b.md", "Raw/c.md"}}};
  return g;
}

std::string shown(const store::LinkGraph& g) {
  std::string text;
  for (const auto& n : g.notes) text += n.path.substr(4, 1);
  text += " |";
  for (const auto& e : g.edges) text += " " + e.from.substr(4, 1) + e.to.substr(4, 1);
  text += " |";
  for (const auto& t : g.dangling) {
    text += " " + t.name + ":";
    for (const auto& n : t.notes) text += n.substr(4, 1);
  }
  return text;
}

TEST(Neighbourhood, ReachesEitherWayUpToTheDepth) {
  struct Case {
    const char* path;
    std::size_t depth;
    const char* drawn;
  };
  const Case cases[] = {
      {"Raw/c.md", 0, "c | |"},
      // Backlinks count as links; a dangling target is one link away.
      {"Raw/c.md", 1, "bcd | bc cd | ghost:c"},
      {"Raw/c.md", 2, "abcd | ab bc cd | ghost:bc phantom:d"},
      {"Raw/a.md", 1, "ab | ab | phantom:a"},
      {"Raw/a.md", 9, "abcd | ab bc cd | ghost:bc phantom:ad"},
      {"Raw/e.md", 3, "e | | phantom:e"},
      {"Raw/none.md", 1, " | |"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(store::neighbourhood(chain(), c.path, c.depth)), c.drawn) << c.path << " " << c.depth;
  }
}

TEST(Neighbourhood, DanglingTargetsStayMostCitedFirst) {
  // From b at depth 2, phantom is cited by a alone of the notes drawn.
  EXPECT_EQ(shown(store::neighbourhood(chain(), "Raw/b.md", 2)), "abcd | ab bc cd | ghost:bc phantom:a");
}

}  // namespace
