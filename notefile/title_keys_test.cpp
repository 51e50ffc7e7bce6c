/*
 * Tests NotePaths ordering, stat keeping, lookup and repeat handling. It also checks TitleKeys
 * against Resolver: both are offered the same notes in shuffled orders and must resolve every name
 * to the same path, or both to none.
 */
#include "notefile/title_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "notefile/links.h"

namespace notefile {
namespace {

// Titles are ignored here; only the paths go into the NotePaths, each without a stat.
NotePaths paths_of(const std::vector<std::pair<std::string, std::string>>& notes) {
  NotePaths::Builder found(false);
  for (const auto& [path, title] : notes) found.add(path, std::nullopt);
  return std::move(found).finish();
}

// Paths come back in sorted order whatever order they were added in, so positions follow path
// order.
TEST(NotePaths, SortsPacksAndFinds) {
  NotePaths::Builder found(true);
  found.add("b/z.md", FileStat{2, 20});
  found.add("a.md", std::nullopt);
  found.add("b/a.md", FileStat{1, 10});
  const NotePaths notes = std::move(found).finish();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes.path(0), "a.md");
  EXPECT_EQ(notes.path(1), "b/a.md");
  EXPECT_EQ(notes.path(2), "b/z.md");
  // A path added with no stat reports none.
  EXPECT_FALSE(notes.stat(0));
  ASSERT_TRUE(notes.stat(2));
  EXPECT_EQ(notes.stat(2)->size, 20);
  EXPECT_EQ(notes.find("b/a.md"), std::optional<std::size_t>(1));
  EXPECT_EQ(notes.find("b/b.md"), std::nullopt);
  // The empty path finds nothing, even though no note has it.
  EXPECT_EQ(notes.find(""), std::nullopt);
  EXPECT_TRUE(NotePaths::Builder(false).finish().empty());
}

// Runs once keeping and once dropping the repeated "b.md". Either way the first one given sits at
// position 1 with its stat (size 1); only when kept does the second follow at 2.
TEST(NotePaths, RepeatsKeptOrDroppedAsAsked) {
  for (const bool drop : {false, true}) {
    NotePaths::Builder b(true);
    b.add("b.md", FileStat{1, 1});
    b.add("a.md", FileStat{2, 2});
    b.add("b.md", FileStat{3, 3});
    const NotePaths notes = std::move(b).finish(drop);
    ASSERT_EQ(notes.size(), drop ? 2u : 3u);
    EXPECT_EQ(notes.path(1), "b.md");
    EXPECT_EQ(notes.stat(1)->size, 1);  // the first given comes first
    if (!drop) {
      EXPECT_EQ(notes.stat(2)->size, 3);
    }
  }
}

// Both resolvers offered the same notes in a shuffled order must mean the
// same note by every name.
void expect_same_as_resolver(const std::vector<std::pair<std::string, std::string>>& notes,
                             const std::vector<std::string>& names, unsigned seed) {
  // TitleKeys is keyed by positions in this NotePaths, so each note is offered by the position
  // find gives for its path, while Resolver takes the path itself.
  const NotePaths paths = paths_of(notes);
  TitleKeys keys(paths);
  Resolver resolver;
  std::vector<std::size_t> order(notes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A fixed seed makes each shuffle reproducible. The order of offers must not change any answer,
  // since both resolvers pick the smallest path.
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  for (const std::size_t i : order) {
    const auto& [path, title] = notes[i];
    keys.add(*paths.find(path), title);
    resolver.add(path, title);
  }
  for (const std::string& name : names) {
    // TitleKeys takes an already normalized key and Resolver the raw name, so normalize_link_name
    // bridges them. An empty view from a miss becomes an empty string for the comparison.
    EXPECT_EQ(std::string(keys.resolve_key(normalize_link_name(name))), resolver.resolve(name)) << name;
  }
}

TEST(TitleKeys, MeansWhatTheResolverMeans) {
  // Two notes share one key so the smaller path must win. Others are reached only by stem, by
  // non-ASCII titles and stems, by a duplicate stem in two directories, by an empty stem and by a
  // lone hyphen.
  const std::vector<std::pair<std::string, std::string>> notes{
      {"Raw/scaling-laws.md", "Scaling Laws"},
      {"Wiki/a-scaling-laws.md", "scaling   laws"},  // same key, smaller path
      {"Wiki/stem-only.md", "A Different Title"},
      {"Wiki/Caf\xc3\xa9 Notes.md",
       "Stra\xc3\x9f"
       "e"},
      {"Wiki/\xc3\x9c"
       "ber.md",
       "\xc3\x9c"
       "BER"},
      {"Doctrine/readme.md", "Readme"},
      {"Doctrine/x/readme.md", "Another Readme"},
      {"Raw/.md", "Hidden Stem"},
      {"Raw/-.md", "-"},
  };
  // Names cover case and hyphen variants, non-ASCII case and "STRASSE", plus names that should
  // match nothing: a blank, an unknown phrase and ".md".
  const std::vector<std::string> names{"Scaling Laws",
                                       "scaling-laws",
                                       "SCALING LAWS",
                                       "a scaling laws",
                                       "stem only",
                                       "Stem-Only",
                                       "A different title",
                                       "caf\xc3\xa9 notes",
                                       "CAF\xc3\x89 NOTES",
                                       "stra\xc3\x9f"
                                       "e",
                                       "STRASSE",
                                       "\xc3\xbc"
                                       "ber",
                                       "README",
                                       "another readme",
                                       "hidden stem",
                                       "-",
                                       " ",
                                       "nothing here",
                                       ".md"};
  // Four seeds give four offer orders for the same notes and names.
  for (unsigned seed = 0; seed < 4; ++seed) expect_same_as_resolver(notes, names, seed);
}

TEST(TitleKeys, ManyNotesSharingFewKeys) {
  // A small vocabulary makes titles and stems collide across notes.
  const std::vector<std::string> words{"alpha", "Beta", "gamma-ray", "D\xc3\xa9lta", "epsilon"};
  // Fixed seed: the 400 random notes and names are the same on every run.
  std::mt19937 rng(7);
  auto phrase = [&] {
    std::string s = words[rng() % words.size()];
    // Appends zero or one more word, joined by a space or a hyphen, so titles and stems differ
    // only in separators.
    for (unsigned k = rng() % 2; k > 0; --k) s += (rng() % 2 ? " " : "-") + words[rng() % words.size()];
    return s;
  };
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    std::string stem = phrase();
    // Seven directories make the same stem recur across folders, so stem keys collide across
    // notes.
    std::string path = "F" + std::to_string(i % 7) + "/" + stem + ".md";
    // A repeated path is skipped so each offered note has a single position of its own.
    if (std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return n.first == path; })) continue;
    notes.emplace_back(path, phrase());
    // Each name is one more random phrase; some answer to titles or stems and some to nothing.
    names.push_back(phrase());
  }
  expect_same_as_resolver(notes, names, 1);
}

TEST(TitleKeys, ResolvesAfterLaterOffers) {
  // paths_of sorts, so "a.md" is position 0 and "b.md" is position 1.
  const NotePaths paths = paths_of({{"b.md", "Topic"}, {"a.md", "Topic"}});
  TitleKeys keys(paths);
  keys.add(1, "Topic");
  EXPECT_EQ(keys.resolve_key("topic"), "b.md");
  // The add after a lookup marks the entries unsorted again, so the next lookup re-sorts and finds
  // the smaller path.
  keys.add(0, "Topic");  // a smaller path offered after a lookup
  EXPECT_EQ(keys.resolve_key("topic"), "a.md");
  EXPECT_EQ(keys.resolve_key("missing"), "");
}

}  // namespace
}  // namespace notefile
