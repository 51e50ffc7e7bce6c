/*
 * Checks wikilink extraction, link-key normalization, file stems and the resolver against worked
 * cases. The normalizer is also compared with an ICU reference built here, over every ASCII
 * character and random strings. A resolver restricted to some keys is fed notes in shuffled order
 * and must agree with a full resolver built from sorted notes. The tests share no state;
 * resolver_of builds each full resolver by offering its pairs in order.
 */
#include "notefile/links.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <random>
#include <unordered_set>

namespace notefile {
namespace {

TEST(Wikilinks, DistinctByKeyInFirstAppearanceOrder) {
  const std::string body =
      "See [[Scaling Laws]] and [[scaling-laws|the laws]].\n"
      "Also [[ Scaling Laws#History ]] and [[Other Note]] then [[scaling   LAWS]].";
  // "scaling-laws", "Scaling Laws#History" and "scaling   LAWS" all share the key "scaling laws"
  // with the first link, so only its first spelling is kept, and "Other Note" follows.
  EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"Scaling Laws", "Other Note"}));
}

TEST(Wikilinks, ATablesEscapedBarSeparatesTheAlias) {
  // Valid UTF-8 lines are read by hand, others by the expression: both
  // leave the backslash out of the target.
  for (const std::string& tail : {std::string(), std::string(" \xff")}) {
    const std::string body = "| [[Scaling\\|the laws]] | [[Path\\to\\|x]] | [[Kept\\]] |" + tail;
    // The backslash is dropped only where it stands before a bar: "Path\\to" keeps its inner one,
    // and "Kept\\" has no bar after it, so the backslash stays.
    EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"Scaling", "Path\\to", "Kept\\"})) << tail;
  }
}

TEST(Wikilinks, RepeatsDroppedAmongManyTargets) {
  // Past a few dozen targets repeats are found another way; the outcome
  // must not change: each key once, first spelling kept, in order.
  std::string body;
  std::vector<std::string> expected;
  // 150 targets; each tenth i also adds "topic-(i/2)", which repeats an earlier key (i=9 gives
  // topic-4), and "TOPIC i", which repeats the current one. The last line adds two repeats and one
  // new name, so 151 targets are expected.
  for (int i = 0; i < 150; ++i) {
    body += "[[Topic " + std::to_string(i) + "]] ";
    expected.push_back("Topic " + std::to_string(i));
    if (i % 10 == 9) body += "[[topic-" + std::to_string(i / 2) + "]] [[TOPIC " + std::to_string(i) + "]]\n";
  }
  body += "[[topic 0]] [[Topic-149]] [[Topic 150]]";
  expected.push_back("Topic 150");
  EXPECT_EQ(wikilinks(body), expected);
  const auto targets = wikilink_targets(body);
  ASSERT_EQ(targets.size(), expected.size());
  // The key comes from normalizing the first spelling "Topic 149", not from the later "Topic-149".
  EXPECT_EQ(targets[149].key, "topic 149");
}

TEST(Wikilinks, FencedCodeIsSkippedButInlineCodeIsScanned) {
  const std::string body =
      "[[Before]]\n"
      "  ```cpp [[OnFence]]\n"
      "[[InsideFence]]\n"
      "```\n"
      "~~~\n[[AfterTildes]]\n~~~\n"
      "`[[InlineCode]]`";
  // The fence line is indented and carries an info string yet still opens a fence, and its own
  // link is dropped; tilde lines do not fence, so AfterTildes is kept.
  EXPECT_EQ(wikilinks(body), (std::vector<std::string>{"Before", "AfterTildes", "InlineCode"}));
}

TEST(Wikilinks, MalformedAndEmptyTargetsAreSkipped) {
  // A heading-only link leaves an empty target, a link cannot span a line break, and two adjacent
  // links are both found.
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
  // A no-break space next to a hyphen collapses to one space, "---" becomes empty because hyphens
  // turn into spaces that are trimmed, and underscores are kept.
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_link_name(in), want) << in;
}

TEST(PathStem, LastComponentWithoutItsLastExtension) {
  EXPECT_EQ(path_stem("Raw/a.md"), "a");
  EXPECT_EQ(path_stem("Raw/a.b.md"), "a.b");
  // The only dot is the first character, so ".md" is a whole name without an extension.
  EXPECT_EQ(path_stem("Raw/.md"), ".md");
  EXPECT_EQ(path_stem("Raw/noext"), "noext");
  EXPECT_EQ(path_stem("Raw/.."), std::nullopt);
  EXPECT_EQ(path_stem(""), std::nullopt);
}

// A default resolver keeps every key; pairs are offered in vector order.
Resolver resolver_of(const std::vector<std::pair<std::string, std::string>>& path_titles) {
  Resolver r;
  for (const auto& [path, title] : path_titles) r.add(path, title);
  return r;
}

TEST(Resolver, SmallestPathWinsByTitleOrStem) {
  // Given in ascending path order, as the callers do.
  const auto r = resolver_of({{"Raw/a.md", "Something Else"},
                              {"Raw/b.md", "Alpha"},
                              {"Wiki/Concepts/alpha.md", "Gamma"},
                              {"Wiki/Concepts/scaling-laws.md", "Scaling Laws"}});
  // Raw/b.md answers by its title and Wiki/Concepts/alpha.md by its stem; the smaller path wins.
  EXPECT_EQ(r.resolve("Alpha"), "Raw/b.md");
  EXPECT_EQ(r.resolve("gamma"), "Wiki/Concepts/alpha.md");
  EXPECT_EQ(r.resolve("scaling laws"), "Wiki/Concepts/scaling-laws.md");
  EXPECT_EQ(r.resolve("Nobody"), "");

  // The smaller path wins also when it comes later in the input.
  const auto r2 = resolver_of({{"Raw/b.md", "Alpha"}, {"Raw/a.md", "x"}, {"Raw/alpha.md", "y"}});
  // Raw/alpha.md answers by its stem and sorts before Raw/b.md, which answers by its title;
  // Raw/a.md, with stem "a", does not answer.
  EXPECT_EQ(r2.resolve("alpha"), "Raw/alpha.md");
  const auto r3 = resolver_of({{"Raw/b.md", "Alpha"}, {"Raw/alpha.md", "Alpha"}});
  EXPECT_EQ(r3.resolve("ALPHA"), "Raw/alpha.md");
}

// The link key computed with ICU for every character: lower case of the
// root locale, hyphens as spaces, White_Space runs as single spaces.
std::string icu_link_key(std::string_view name) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // Lower-casing uses the root locale, so the reference does not depend on the process's default
  // locale.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  bool pending = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (c == '-' || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      // A separator only marks a space as pending when text has been written, so leading
      // separators give nothing; a trailing one is never written, because the space goes out only
      // before a later character.
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    icu::UnicodeString(c).toUTF8String(out);
  }
  return out;
}

TEST(NormalizeLinkName, AsciiFastPathAgreesWithIcu) {
  // The names mix ASCII white space and control characters with non-ASCII cases such as the Kelvin
  // sign, dotted capital I, no-break and ideographic spaces, NEL, ligatures and a zero-width
  // space.
  std::vector<std::string> names = {"Scaling-Laws",
                                    " \t\n\v\f\rMixed \r\n White\tSpace ",
                                    "a\x1c\x1d\x1e\x1f b",
                                    "UPPER lower 123 _x_",
                                    "--lead and trail--",
                                    "",
                                    "-",
                                    "a- -b",
                                    "ΣΊΣΥΦΟΣ-x",
                                    "K\u212Aelvin",
                                    "İstanbul",
                                    "a\u00A0\u2003b",
                                    "x\u3000 y\u0085z",
                                    "Ǆ-ǅ",
                                    "ﬀ",
                                    "café-Noir  ",
                                    "\u200Bzero width"};
  // Every ASCII character between letters, alone and doubled.
  for (int c = 1; c < 0x80; ++c) {
    // Every code point from 1 to 127 is tried between letters and doubled at the start, so any
    // ASCII character the normalizer treats differently from ICU shows up.
    names.push_back(std::string("Ab") + static_cast<char>(c) + "cD");
    names.push_back(std::string(2, static_cast<char>(c)) + "Q" + static_cast<char>(c));
  }
  // The fixed seed makes the 500 random names, each 0 to 11 characters, the same on every run.
  std::mt19937 rng(7);
  const std::string alphabet = "aZ- \t\n_.9\x0b";
  for (int n = 0; n < 500; ++n) {
    std::string s;
    for (int i = rng() % 12; i > 0; --i) s += alphabet[rng() % alphabet.size()];
    names.push_back(s);
  }
  for (const auto& name : names) EXPECT_EQ(normalize_link_name(name), icu_link_key(name)) << name;
}

TEST(Resolver, KeyedResolverAgreesWithTheFullOne) {
  // Titles and stems whose keys collide in many ways, offered in a shuffled
  // order; a resolver for some keys must give what the full one gives.
  std::vector<std::pair<std::string, std::string>> notes;
  const char* titles[] = {"Alpha", "alpha", "ALPHA ",  "Beta-Gamma", "beta gamma", "",      "---",
                          "Délta", "DÉLTA", "K\u212A", "kk",         "b",          "note-3"};
  const char* dirs[] = {"Raw/", "Wiki/Concepts/", "Raw/sub/"};
  const char* stems[] = {"alpha", "b", "beta-gamma", "kk", "x", "note-3", "délta", "\xff"};
  int i = 0;
  for (const char* d : dirs) {
    for (const char* stem : stems) {
      // 3 directories by 8 stems give 24 notes; titles cycle through 13 entries, so a title falls
      // on a different stem in each directory.
      notes.emplace_back(std::string(d) + stem + ".md", titles[i++ % std::size(titles)]);
    }
  }
  // Sorted for the full resolver; the keyed ones get shuffled copies, so only order-independence
  // can make them agree.
  std::sort(notes.begin(), notes.end());
  const Resolver full = resolver_of(notes);
  std::mt19937 rng(11);
  const std::vector<std::string> names = {"alpha", "Beta Gamma", "b",      "---",    "kK",       "délta",
                                          "x",     "NOTE 3",     "nobody", "\uFFFD", " K\u212A "};
  // wanted takes 1, 4, 7 and 10; each resolver keeps the keys of the first wanted names.
  for (std::size_t wanted = 1; wanted <= names.size(); wanted += 3) {
    std::unordered_set<std::string> keys;
    for (std::size_t k = 0; k < wanted; ++k) keys.insert(normalize_link_name(names[k]));
    Resolver keyed = Resolver::for_keys(keys);
    auto shuffled = notes;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto& [path, title] : shuffled) keyed.add(path, title);
    for (std::size_t k = 0; k < names.size(); ++k) {
      const bool kept = keys.contains(normalize_link_name(names[k]));
      // A name whose key is not kept must give "" even when some note answers to it.
      EXPECT_EQ(keyed.resolve(names[k]), kept ? full.resolve(names[k]) : "") << names[k] << " " << wanted;
    }
  }
  // A key wanted later answers once the notes are offered again.
  Resolver late = Resolver::for_keys({"alpha"});
  // The key is wanted before any note is offered, so the notes added below are stored for it.
  late.want("b");
  for (const auto& [path, title] : notes) late.add(path, title);
  EXPECT_EQ(late.resolve("B"), full.resolve("B"));
  // for_keys with an empty set is restricted and keeps no key.
  EXPECT_TRUE(Resolver::for_keys({}).wants_nothing());
}

}  // namespace
}  // namespace notefile
