#include "notefile/slug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Slug, TableOfTitles) {
  struct Case {
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {"Café au Lait!", "cafe-au-lait"},
      {"!!!", "untitled"},
      {"", "untitled"},
      {"  \t ", "untitled"},
      {"日本 語", "日本-語"},
      {"Hello, World", "hello-world"},
      {"--Leading and trailing--", "leading-and-trailing"},
      {"ÅNGSTRÖM Über", "angstrom-uber"},
      // Numbers of every numeric category count as alphanumeric.
      {"½ cup ²", "½-cup-²"},
      // Hangul syllables are decomposed into jamo and never recomposed.
      {"한", "\u1112\u1161\u11ab"},
      // Combining marks from the supplement and half-mark blocks are dropped.
      {"a\u1DC0b\uFE20c\u20D0d\u1AB0e", "abcde"},
      // Full lower-casing: İ decomposes to I + dot above; the mark is dropped first.
      {"İstanbul ΣΟΦΟΣ", "istanbul-σοφος"},
      // Invalid UTF-8 and NUL separate like any other non-alphanumeric character.
      {std::string("ab\xff"
                   "cd"),
       "ab-cd"},
      {std::string("a\0b", 3), "a-b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notefile::slug(c.title), c.expected) << c.title;
  }
}

TEST(Slug, CutsAtEightyCodePoints) {
  EXPECT_EQ(notefile::slug(std::string(100, 'A')), std::string(80, 'a'));
  // Counted in code points, not bytes.
  std::string cyr;
  for (int i = 0; i < 100; ++i) cyr += "Ж";
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += "ж";
  EXPECT_EQ(notefile::slug(cyr), expected);
}

TEST(Slug, FitsAFileNameWithRoomForACounter) {
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // 80 Han letters are 240 bytes: kept whole.
  EXPECT_EQ(notefile::slug(times("漢", 100)), times("漢", 80));
  // Four-byte letters are cut at 240 bytes, at a letter boundary.
  EXPECT_EQ(notefile::slug(times("𠀀", 100)), times("𠀀", 60));
  // A cut inside a letter backs off to the letter before it.
  EXPECT_EQ(notefile::slug("a" + times("𠀀", 100)), "a" + times("𠀀", 59));
  // A hyphen left at the end by the byte cut is dropped too.
  EXPECT_EQ(notefile::slug(times("𠀀", 59) + " " + times("𠀀", 10)), times("𠀀", 59));
}

TEST(Slug, HyphenLeftByTheCutIsDropped) {
  // 79 letters, a space, more letters: the 80th code point is the hyphen.
  EXPECT_EQ(notefile::slug(std::string(79, 'x') + " tail"), std::string(79, 'x'));
  // 78 letters then a break: the cut keeps the hyphen and one letter.
  EXPECT_EQ(notefile::slug(std::string(78, 'x') + " yz"), std::string(78, 'x') + "-y");
}

}  // namespace
